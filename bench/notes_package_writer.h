#pragma once

// A notes package (notes/<id>.md and index.partial.json in a zip) for the benches and demos
// that import one: notes titled "<prefix> 0", "<prefix> 1", ..., each its title as a heading
// over the body.

#include <QByteArray>
#include <QString>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace skerrow {

inline void writeNotesPackage(const QString& path, int notes, const QByteArray& titlePrefix, const QByteArray& body) {
    QuaZip zip(path);
    zip.open(QuaZip::mdCreate);
    QByteArray items;
    for (int i = 0; i < notes; ++i) {
        const QByteArray id = "n" + QByteArray::number(i);
        const QByteArray title = titlePrefix + ' ' + QByteArray::number(i);
        if (i) items += ',';
        items += "{\"id\":\"" + id + "\",\"title\":\"" + title + "\",\"created\":1600000000000,\"updated\":1600000000000}";
        QuaZipFile f(&zip);
        f.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("notes/") + QString::fromLatin1(id) + QStringLiteral(".md")));
        f.write("# " + title + "\n\n" + body);
        f.close();
    }
    QuaZipFile index(&zip);
    index.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("index.partial.json")));
    index.write("{\"format_version\":1,\"items\":[" + items + "]}");
    index.close();
    zip.close();
}

}  // namespace skerrow

// Starts drawing note pictures and leaves the application while they are drawn, as a program
// closed with its card grid loading. Exits 0 once everything stopped; an abort is the fault.
#include "services/thumbnails/thumbnail_generator.h"

#include <QGuiApplication>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <vector>

using namespace skerrow;

namespace {

// A note of thirty long paragraphs: each picture lays out text for a while.
thumbnail::ThumbnailSources wordyNote(int n) {
    json::Array root;
    json::Object blocks;
    for (int i = 0; i < 30; ++i) {
        const QString id = QStringLiteral("p%1").arg(i);
        json::Object content;
        content["text"] = json::str(QStringLiteral("Note %1, paragraph %2: ").arg(n).arg(i).repeated(20));
        json::Object block;
        block["id"] = json::str(id);
        block["type"] = "paragraph";
        block["content"] = content;
        blocks[json::str(id)] = block;
        root.push_back(json::str(id));
    }
    json::Object doc;
    doc["root"] = root;
    doc["blocks"] = blocks;
    thumbnail::ThumbnailSources s;
    s.primary["doc"] = doc;
    s.primary["meta"] = json::Object{};
    return s;
}

// In a frame of its own, as the leak checker wants: the waiting callers go first, as the cards
// do, then the application while the pool still draws.
[[gnu::noinline]] void leaveWhileDrawing(int& argc, char** argv) {
    QGuiApplication app(argc, argv);
    std::vector<QCoro::Task<std::optional<QByteArray>>> drawing;
    for (int n = 0; n < 16; ++n) drawing.push_back(thumbnail::ThumbnailGenerator::render(wordyNote(n)));
}

}  // namespace

int main(int argc, char** argv) {
    leaveWhileDrawing(argc, argv);
    std::puts("ended");
    return 0;
}

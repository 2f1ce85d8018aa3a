#include "core/editor/model/plain_lines.h"

#include <QRegularExpression>

namespace skerrow::kit {

namespace {

constexpr QChar kLineSeparator = QChar(0x2028);

QVariantMap typed(const QString& type) {
    return {{meta::blockType, QVariant::fromValue(Attribution::named(type))}};
}

AttributedText textOf(QString s) { return AttributedText(s.replace(kLineSeparator, QLatin1Char('\n'))); }

}  // namespace

std::vector<NodePtr> nodesFromPlainLines(const QString& text) {
    static const QRegularExpression ordered(QStringLiteral("^(\\d{1,9})\\. (.*)$"));
    static const QRegularExpression heading(QStringLiteral("^(#{1,6}) (.*)$"));
    static const QRegularExpression image(QStringLiteral("^!\\[([^\\]]*)\\]\\(([^)]*)\\)$"));
    std::vector<NodePtr> nodes;
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty() && lines.size() > 1) lines.removeLast();
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        int spaces = 0;
        while (spaces < line.size() && line.at(spaces) == QLatin1Char(' ')) ++spaces;
        const int indent = spaces / 2;
        const QString body = line.mid(spaces);
        const QString id = newNodeId();
        QRegularExpressionMatch m;
        if (body.startsWith(QLatin1String("- [ ] ")) || body == QLatin1String("- [ ]")) {
            nodes.push_back(TaskNode::create(id, false, textOf(body.mid(6)), indent));
        } else if (body.startsWith(QLatin1String("- [x] ")) || body.startsWith(QLatin1String("- [X] ")) ||
                   body == QLatin1String("- [x]")) {
            nodes.push_back(TaskNode::create(id, true, textOf(body.mid(6)), indent));
        } else if (body.startsWith(QLatin1String("- ")) || body == QLatin1String("-")) {
            nodes.push_back(ListItemNode::create(id, ListType::unordered, textOf(body.mid(2)), indent));
        } else if ((m = ordered.match(body)).hasMatch()) {
            nodes.push_back(ListItemNode::create(id, ListType::ordered, textOf(m.captured(2)), indent));
        } else if (spaces == 0 && (m = heading.match(body)).hasMatch()) {
            nodes.push_back(ParagraphNode::create(id, textOf(m.captured(2)),
                                                  typed(blocktype::header(int(m.captured(1).size())))));
        } else if (spaces == 0 && (body.startsWith(QLatin1String("> ")) || body == QLatin1String(">"))) {
            nodes.push_back(ParagraphNode::create(id, textOf(body.mid(2)), typed(blocktype::blockquote)));
        } else if (spaces == 0 && body == QLatin1String("---")) {
            nodes.push_back(HorizontalRuleNode::create(id));
        } else if (spaces == 0 && (m = image.match(body)).hasMatch()) {
            nodes.push_back(ImageNode::create(id, m.captured(2), m.captured(1)));
        } else {
            nodes.push_back(ParagraphNode::create(id, textOf(body), {}, indent));
        }
    }
    if (nodes.empty()) nodes.push_back(ParagraphNode::create(newNodeId(), AttributedText()));
    return nodes;
}

QString plainLinesFromNodes(const std::vector<NodePtr>& nodes) {
    QString out;
    for (const auto& n : nodes) {
        QString body = n->text() ? n->text()->plainText() : QString();
        body.replace(QLatin1Char('\n'), kLineSeparator);
        const QString pad(n->indent() * 2, QLatin1Char(' '));
        const QString type = n->blockType();
        switch (n->kind()) {
        case NodeKind::listItem:
            out += pad + (static_cast<const ListItemNode&>(*n).listType() == ListType::ordered ? QStringLiteral("1. ")
                                                                                               : QStringLiteral("- ")) +
                   body;
            break;
        case NodeKind::task:
            out += pad + (static_cast<const TaskNode&>(*n).isCompleted() ? QStringLiteral("- [x] ")
                                                                         : QStringLiteral("- [ ] ")) +
                   body;
            break;
        case NodeKind::horizontalRule: out += QStringLiteral("---"); break;
        case NodeKind::image: {
            const auto& img = static_cast<const ImageNode&>(*n);
            out += QStringLiteral("![%1](%2)").arg(img.altText(), img.imageUrl());
            break;
        }
        case NodeKind::block: out += static_cast<const BlockNode&>(*n).plainText().replace(QLatin1Char('\n'), kLineSeparator); break;
        case NodeKind::paragraph:
            if (type.startsWith(QLatin1String("header")) && type.size() == 7)
                out += QString(type.right(1).toInt(), QLatin1Char('#')) + QLatin1Char(' ') + body;
            else if (type == blocktype::blockquote)
                out += QStringLiteral("> ") + body;
            else
                out += pad + body;
            break;
        }
        out += QLatin1Char('\n');
    }
    return out;
}

}  // namespace skerrow::kit

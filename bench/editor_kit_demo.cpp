// editor_kit_demo: the document editor kit in a window, for typing into by hand.
//
//   editor_kit_demo [--blocks N | --open FILE] [--save-on-quit FILE]
//
// --blocks N opens a generated document of N blocks of every kind (headings,
// paragraphs with inline styles, list items, tasks, quotes, rules, images);
// --open FILE opens a plain text file, one block per line: "# " headings,
// "- " and "1. " list items, "- [ ] " tasks (see plain_lines.h). On quit (the
// window closed or Ctrl+Q) the document is written to the --save-on-quit FILE
// in the same form. The system input method is used when one is configured.

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <cstdio>
#include <optional>

#include "core/editor/model/plain_lines.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "widgets/editor_kit/editor_view.h"

using namespace skerrow;
using namespace skerrow::kit;

namespace {

const char* const kUsage =
    "usage: editor_kit_demo [--blocks N | --open FILE] [--save-on-quit FILE]\n"
    "  --blocks N           a generated document of N blocks of every kind (default 200)\n"
    "  --open FILE          a plain text file, one block per line (# heading, - item, 1. item, - [ ] task)\n"
    "  --save-on-quit FILE  write the document to FILE as plain text when the window closes\n";

int fail(const QString& message) {
    std::fprintf(stderr, "editor_kit_demo: %s\n", qPrintable(message));
    return 2;
}

std::vector<NodePtr> generated(int count, const QString& imagePath) {
    static const char* const words[] = {"skerry", "harbour", "lantern", "tide", "gull", "north", "quiet", "stone",
                                        "salt", "rope", "window", "morning", "ledger", "ink", "paper", "island"};
    std::vector<NodePtr> nodes;
    nodes.reserve(std::size_t(count));
    auto sentence = [](int seed, int length) {
        QStringList s;
        for (int i = 0; i < length; ++i) s << words[(seed * 7 + i * 3) % 16];
        QString text = s.join(' ');
        text[0] = text[0].toUpper();
        return text + '.';
    };
    for (int i = 0; i < count; ++i) {
        const QString id = newNodeId();
        switch (i % 12) {
        case 0:
            nodes.push_back(ParagraphNode::create(
                id, AttributedText(QString("Section %1").arg(i / 12 + 1)),
                {{meta::blockType, QVariant::fromValue(Attribution::named(i % 24 == 0 ? "header1" : "header2"))}}));
            break;
        case 1:
        case 2: {
            AttributedText t(sentence(i, 12 + i % 17));
            t.addAttribution(Attribution::named(attr::bold), 0, 5);
            t.addAttribution(Attribution::named(attr::italics), 10, 20);
            t.addAttribution(Attribution::link("https://example.com"), 25, 31);
            t.addAttribution(Attribution::highlight("#fff3a0"), 40, 48);
            nodes.push_back(ParagraphNode::create(id, t));
            break;
        }
        case 3:
        case 4: nodes.push_back(ListItemNode::create(id, ListType::unordered, AttributedText(sentence(i, 5)), i % 2)); break;
        case 5:
        case 6: nodes.push_back(ListItemNode::create(id, ListType::ordered, AttributedText(sentence(i, 4)), 0)); break;
        case 7: nodes.push_back(TaskNode::create(id, false, AttributedText(sentence(i, 6)))); break;
        case 8: nodes.push_back(TaskNode::create(id, true, AttributedText(sentence(i, 3)), 1)); break;
        case 9:
            nodes.push_back(ParagraphNode::create(
                id, AttributedText(sentence(i, 20)),
                {{meta::blockType, QVariant::fromValue(Attribution::named(blocktype::blockquote))}}));
            break;
        case 10: nodes.push_back(HorizontalRuleNode::create(id)); break;
        case 11:
            nodes.push_back(ImageNode::create(id, QUrl::fromLocalFile(imagePath).toString(), "A generated image",
                                              {{"width", 240}, {"align", "center"}}));
            break;
        }
    }
    if (nodes.empty()) nodes.push_back(ParagraphNode::create(newNodeId(), AttributedText()));
    return nodes;
}

QString makeImage(const QTemporaryDir& dir) {
    QImage img(240, 120, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(40 + x / 2, 90 + y, 160));
    const QString path = dir.filePath("image.png");
    img.save(path);
    return path;
}

class DemoWindow : public QWidget {
public:
    DemoWindow(Editor& editor, QString savePath) : savePath_(std::move(savePath)) {
        view_ = new DocumentEditorView(editor, this);
        // Tell the system input method who we are and how the keys should look.
        ImeConfiguration ime;
        ime.inputRole = ImeConfiguration::editorInputRole(QStringLiteral("demo"));
        ime.keyboardAppearance = ImeConfiguration::appearanceFor(view_->palette().color(QPalette::Base));
        view_->setImeConfiguration(ime);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view_);
        setWindowTitle("editor_kit_demo");
    }
    DocumentEditorView* view() const { return view_; }
    bool saveFailed() const { return saveFailed_; }

protected:
    // Keys the editor leaves alone come here.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Q && event->modifiers() == Qt::ControlModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (!savePath_.isEmpty()) {
            try {
                fileio::writeAtomicSync(savePath_, plainLinesFromNodes(view_->document().nodes()).toUtf8());
            } catch (const AppError& e) {
                std::fprintf(stderr, "editor_kit_demo: cannot save %s: %s\n", qPrintable(savePath_),
                             qPrintable(e.message()));
                saveFailed_ = true;
            }
        }
        event->accept();
    }

private:
    DocumentEditorView* view_;
    QString savePath_;
    bool saveFailed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    // Arguments first: --help and bad input need no display.
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    std::optional<int> blocks;
    QString openPath, savePath;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a != "--blocks" && a != "--open" && a != "--save-on-quit") return fail("unknown option " + a);
        if (i + 1 >= args.size()) return fail(a + " needs a value");
        const QString value = args[++i];
        if (a == "--blocks") {
            bool ok = false;
            const int n = value.toInt(&ok);
            if (!ok || n < 1 || n > 1'000'000) return fail("--blocks takes a number from 1 to 1000000");
            blocks = n;
        } else if (a == "--open") {
            openPath = value;
        } else {
            savePath = value;
        }
    }
    if (blocks && !openPath.isEmpty()) return fail("give --blocks or --open, not both");
    if (!openPath.isEmpty() && !QFileInfo(openPath).isFile()) return fail("cannot read " + openPath + ": no such file");

    QApplication app(argc, argv);

    QTemporaryDir tmp;
    std::vector<NodePtr> nodes;
    if (!openPath.isEmpty()) {
        QByteArray bytes;
        try {
            bytes = fileio::readAll(openPath);
        } catch (const AppError& e) {
            return fail("cannot read " + openPath + ": " + e.message());
        }
        nodes = nodesFromPlainLines(QString::fromUtf8(bytes));
    } else {
        nodes = generated(blocks.value_or(200), makeImage(tmp));
    }

    Document document(std::move(nodes));
    Composer composer;
    Editor editor(document, composer);
    DemoWindow window(editor, savePath);
    window.resize(900, 700);
    window.show();
    window.view()->setFocus();
    if (auto begin = window.view()->documentLayout().documentBeginning())
        composer.setSelection(DocumentSelection::collapsed(*begin));
    const int rc = app.exec();
    return window.saveFailed() ? 1 : rc;
}

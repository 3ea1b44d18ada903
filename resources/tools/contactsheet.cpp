// Draws every gesture, palm and tap picture compiled into the program onto
// one contact sheet, at the size the gesture window shows them, each with its
// resource name, so that a reviewer sees the whole set at once.
//
//   padscope_contactsheet <output.png>
//
// The pictures come from the compiled resource tree ":/Images", exactly as the
// program loads them; the gesture pictures are the ones drawn for the
// gesture window's 215-pixel square.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: padscope_contactsheet <output.png>\n");
        return 2;
    }

    const int side = 215;
    QStringList names;
    const QStringList entries = QDir(QStringLiteral(":/Images")).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : entries) {
        if (name.contains(QLatin1Char('@')))
            continue;
        if (QImage(QStringLiteral(":/Images/") + name).width() == side)
            names << name;
    }
    if (names.isEmpty()) {
        std::fprintf(stderr, "padscope_contactsheet: no gesture pictures in the resource tree\n");
        return 1;
    }

    const int columns = 8;
    const int gap = 12;
    const int caption = 22;
    const int rows = (int(names.size()) + columns - 1) / columns;
    QImage sheet(columns * (side + gap) + gap, rows * (side + caption + gap) + gap, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    for (int i = 0; i < names.size(); ++i) {
        const int x = gap + (i % columns) * (side + gap);
        const int y = gap + (i / columns) * (side + caption + gap);
        painter.drawImage(QPoint(x, y), QImage(QStringLiteral(":/Images/") + names.at(i)));
        painter.setPen(QColor(0x37, 0x47, 0x4F));
        painter.drawText(QRect(x, y + side, side, caption), Qt::AlignCenter, names.at(i));
    }
    painter.end();
    if (!sheet.save(app.arguments().at(1))) {
        std::fprintf(stderr, "padscope_contactsheet: cannot write %s\n", qPrintable(app.arguments().at(1)));
        return 1;
    }
    std::printf("%d pictures on %s\n", int(names.size()), qPrintable(app.arguments().at(1)));
    return 0;
}

// Renders one of our SVG drawings to a PNG of the given size (icons, window icon).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char** argv)
{
    // Has to be set before the application object is built, which picks its platform plugin then.
    // Offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        QTextStream(stderr) << "usage: kv_iconforge SIZE IN.svg OUT.png (SIZE 0: the drawing's own)\n";
        return 2;
    }
    QSvgRenderer svg(args.at(2));
    if (!svg.isValid()) {
        QTextStream(stderr) << "not a drawing: " << args.at(2) << "\n";
        return 1;
    }
    const int size = args.at(1).toInt();
    // Text that is no number also reads as 0 and so takes the drawing's own size; 48 gives a 48 by
    // 48 image.
    const QSize target = size > 0 ? QSize(size, size) : svg.defaultSize();
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    // A new image's pixels are uninitialised.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    return image.save(args.at(3), "PNG") ? 0 : 1;
}

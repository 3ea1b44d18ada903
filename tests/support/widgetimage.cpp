/*
 * Turns widgets into ARGB32 images on white: render paints the widget tree into one, while
 * canvasLike makes a blank one whose resolution follows the widget's logical DPI.
 */
#include "tests/support/widgetimage.h"

#include <QWidget>
#include <QtTest>

QImage render(QWidget& view)
{
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    if (!qEnvironmentVariableIsEmpty("PADSCOPE_TEST_SAVE_IMAGES"))
        image.save(QStringLiteral("%1.png").arg(QTest::currentDataTag() ? QTest::currentDataTag()
                                                                        : QTest::currentTestFunction()));
    return image;
}

QImage canvasLike(const QWidget& view)
{
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    // Dots per inch over 0.0254 metres per inch gives dots per metre: 96 dpi becomes 3780.
    image.setDotsPerMeterX(qRound(view.logicalDpiX() / 0.0254));
    image.setDotsPerMeterY(qRound(view.logicalDpiY() / 0.0254));
    return image;
}

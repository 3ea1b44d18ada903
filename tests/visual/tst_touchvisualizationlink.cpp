// The touch view fed by the real data path: the simulated kit's finger
// travels through the USB transport, frame decoder and processor worker to
// touchDataSignal, and the view asks the ApplicationInterface for the device
// mode as the main window wires it, and takes the coordinate bits that the
// link controller asks for at the opening.

#include "kitsim/kit/kit.h"
#include "protocol/applicationinterface.h"
#include "visual/viewpanel.h"
#include "visual/touchview.h"

#include <QImage>
#include <memory>
#include <QtTest>

class TestTouchVisualizationLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void fingerFromTheKitLandsOnThePad_data();
    void fingerFromTheKitLandsOnThePad();
};

void TestTouchVisualizationLink::init()
{
    kitsim::kit().reset();
    kitsim::kit().setRealTime(false);
    kitsim::kit().setFingerMotion(kitsim::FingerMotion::Still);
}

void TestTouchVisualizationLink::fingerFromTheKitLandsOnThePad_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("yFromOtherEdge");
    QTest::addColumn<bool>("yUp");
    QTest::newRow("mode 0: channel scale") << 0 << false << false;
    QTest::newRow("mode 1: Y counted from the other edge") << 1 << true << false;
    QTest::newRow("mode 5: coordinate bits, Y up") << 5 << false << true;
    QTest::newRow("mode 6: coordinate bits, Y up") << 6 << false << true;
}

void TestTouchVisualizationLink::fingerFromTheKitLandsOnThePad()
{
    QFETCH(int, mode);
    QFETCH(bool, yFromOtherEdge);
    QFETCH(bool, yUp);

    kitsim::Kit &kit = kitsim::kit();
    kit.setDeviceMode(mode);
    ApplicationInterface link;
    link.setLinkKind(ApplicationInterface::UsbBridgeLink);
    QVERIFY(link.connectDevice());
    QByteArray identity;
    QVERIFY(link.identifyController(identity));
    QCOMPARE(link.deviceMode(), mode);

    const std::unique_ptr<ViewPanel> holder(ViewPanel::touch());
    ViewPanel &panel = *holder;
    TouchView *view = panel.view<TouchView>();
    view->setDeviceMode(link.deviceMode());
    panel.resize(400, 330);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QSize viewSize = view->size();
    QVERIFY(viewSize.width() > 300 && viewSize.height() > 250);
    QVERIFY(connect(&link, &ApplicationInterface::touchDataSignal, view, &TouchView::touchDataSlot));

    // The channel counts arrive as register reports, the coordinate bits
    // (where the firmware has them) as the link controller's answer of the
    // opening; applying the pin configuration takes both.
    view->setNumberOfXChannels(kit.registerValue(0x20));
    view->setNumberOfYChannels(kit.registerValue(0x21));
    view->setCoordinateBits(link.readCoordinateInfo());
    view->applyPinConfigurationSlot();
    QCOMPARE(int(view->xResolution()), kit.xResolution());
    QCOMPARE(int(view->yResolution()), kit.yResolution());
    QVERIFY(view->xResolution() > 0 && view->yResolution() > 0);

    const int x = kit.xResolution() / 4;
    const int y = kit.yResolution() / 3;
    kit.setFinger(x, y);
    QVERIFY(link.startTouch(3225));
    kit.advance(100);
    QTRY_VERIFY_WITH_TIMEOUT(!view->fingerOnePoints().isEmpty(), 5000);

    const QPoint stored = view->fingerOnePoints().first();
    const int expectedY = yFromOtherEdge ? kit.yResolution() - y : y;
    QCOMPARE(stored, QPoint(x, expectedY));
    QCOMPARE(view->fingerState(), 1u);

    QCOMPARE(view->size(), viewSize);
    QImage image(viewSize, QImage::Format_ARGB32);
    image.fill(Qt::white);
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The pad takes three quarters of the view each way.
    const float padWidth = float(viewSize.width()) * 0.75f;
    const float padHeight = float(viewSize.height()) * 0.75f;
    const int px = int(float(x) / float(kit.xResolution()) * padWidth);
    float py = float(expectedY) / float(kit.yResolution()) * padHeight;
    if (yUp)
        py = padHeight - py;
    const QRgb dot = image.pixel(px, int(py));
    QVERIFY2(qBlue(dot) > 180 && qRed(dot) < 80, qPrintable(QColor(dot).name()));

    link.disconnectDevice();
}

QTEST_MAIN(TestTouchVisualizationLink)
#include "tst_touchvisualizationlink.moc"

#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include "visual/channelpadwidget.h"
#include "visual/coordinatetexts.h"
#include "visual/dotstamps.h"
#include "visual/overdrawnareas.h"
#include "visual/preparedtexts.h"
#include "visual/signalbarstamps.h"
#include "viewmodels/fingertrace.h"

class QFont;
class QPainter;

// Painter of the Touch tab's main visualization: the channel grid as a touch
// pad, the newest finger positions with crosshairs and dots (and, in device
// modes 5 and 6, a fading trace), one signal bar per channel with the two
// touch thresholds, the lower-right text block and the status message.
//
// The widget keeps everything it draws, so it can be fed through its setters
// and rendered without a link.
//
// Into the window, a frame draws the cached background again only where the
// last frame drew, and shows the bars and values at the signals' pace (every
// third display frame) even while a finger moves at the display's: a frame
// between two of theirs leaves them as the window shows them. A paint into
// anything else (a grab, a picture) draws everything from the newest data.
class TouchView : public ChannelPadWidget
{
    Q_OBJECT

public:
    explicit TouchView(QWidget *parent = nullptr);

    void setStatusMessage(const QString &message);

    // Overrides the full-scale coordinates that applyPinConfigurationSlot()
    // derived; 0 on either axis hides every mapped mark on the pad.
    void setResolution(quint32 xResolution, quint32 yResolution);

    quint32 xResolution() const { return m_xResolution; }
    quint32 yResolution() const { return m_yResolution; }
    quint32 fingerState() const { return m_trace.fingerState(); }
    bool isGraphAutoClear() const { return m_trace.autoClear(); }
    const QVector<QPoint> &fingerOnePoints() const { return m_trace.fingerOne(); }
    const QVector<QPoint> &fingerTwoPoints() const { return m_trace.fingerTwo(); }
    const FingerTrace &fingerTrace() const { return m_trace; }
    QString statusMessage() const { return m_statusMessage; }

public slots:
    void applyPinConfigurationSlot();
    void touchDataSlot(QByteArray touchData);
    void graphAutoClear(bool enable);
    void clearGraph();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool mapToPad(const QPoint &controllerPoint, int mode, QPoint *pixel) const;
    void drawGrid(QPainter &painter) const;
    QPoint thresholdLinePlaces() const;
    void drawThresholdLines(QPainter &painter) const;
    const QPixmap &background(qreal ratio, int mode, const QFont &block);
    void drawTrace(QPainter &painter, const QVector<QPoint> &points, const QColor &colour,
                   int penWidth, int mode) const;
    QRect traceArea(const QVector<QPoint> &points, int penWidth, int mode) const;
    float dotWidth() const;
    int traceWidth(int mode) const;
    bool secondTraceShown(int mode) const;
    QStringList touchTexts(int mode) const;
    // Where the text block's rows go: the coordinates (a second finger's
    // below them) and the finger state.
    struct TextRows
    {
        int left;
        int coordinatesTop;
        int secondCoordinatesTop;
        int fingerStateTop;
    };
    TextRows textRows(int mode) const;
    QRect textArea(int mode) const;
    QRect statusMessageArea() const;
    bool statusMessageShown() const;
    // What this frame's marks (traces, fingers, texts) cover.
    QVector<QRect> markAreas(int mode) const;
    bool signalsMayStay() const;
    QStringList legendTexts(int mode) const;
    QFont blockFont(const QFont &base, int mode, const QStringList &touchRows);
    void drawTouchLayer(QPainter &painter, int mode, const QStringList &rows, const QFont &block);
    void drawStatusMessage(QPainter &painter);
    void drawSignalBar(QPainter &painter, const QRectF &bar, bool aboveThreshold);
    void drawSignalLayer(QPainter &painter, int mode);
    void drawLegend(QPainter &painter, int mode, const QFont &block);
    // A row of the block that changes with every report.
    void drawBlockText(QPainter &painter, int left, int top, const QString &text);
    // The same for a text that recurs (the legend, the finger state).
    void drawPreparedBlockText(QPainter &painter, int left, int top, const QString &text);

    quint32 m_xResolution = 9 * 64;
    quint32 m_yResolution = 6 * 64;
    quint8 m_textBlockWidth = 125;
    quint8 m_textBlockHeight = 66;
    quint8 m_textSize = 9;
    quint8 m_lineSpacing = 2;
    FingerTrace m_trace;
    QString m_statusMessage = QStringLiteral(" ");
    // The block font's size for the rows other than the coordinates, and
    // what it was found for.
    QFont m_blockFont;
    QFont m_blockFontBase;
    QStringList m_blockFontRows;
    int m_blockFontRoom = 0;
    int m_blockFontPitch = 0;
    int m_blockFontSize = 0;
    bool m_blockFontValid = false;
    // Whether the kept size gives all ten digits one advance, and the shape
    // (digits as zeros) of the last coordinate rows found to fit it.
    bool m_blockFontDigitsEven = false;
    QString m_fittingCoordinates;
    // The channel values, the block's recurring rows (legend, finger state)
    // and the status message, each in its own font, laid out once.
    PreparedTexts m_valueTexts;
    // The values' band is sized from the widest digit and a line's height in
    // the painter's font, measured when the font or its resolution changes.
    struct ValueBand
    {
        QFont font;
        int dpiX = 0;
        int dpiY = 0;
        int widestDigit = 0;
        int lineHeight = 0;
    };
    ValueBand m_valueBand;
    const ValueBand &valueBand(const QPainter &painter);
    PreparedTexts m_blockTexts;
    PreparedTexts m_statusTexts;
    SignalBarStamps m_barStamps;
    CoordinateTexts m_coordinateTexts;
    DotStamps m_dots;
    // The white body with the grid, the threshold lines and the legend, and
    // the geometry, lines, mode and font it was drawn for.
    QPixmap m_background;
    QSize m_backgroundSize;
    qreal m_backgroundRatio = 0;
    float m_backgroundCells[4] = {};
    QPoint m_backgroundThresholdLines;
    int m_backgroundLegend[5] = {};
    QFont m_backgroundFont;
    // What each frame draws over the background, restored at the next one.
    OverdrawnAreas m_overdrawn;
    // The signals last drawn into the window, and when.
    QByteArray m_signalsShown;
    QElapsedTimer m_signalsDrawn;
};

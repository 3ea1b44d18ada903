#pragma once

#include <QWidget>

#include "quality/qualityresult.h"

// One plot of a quality result, painted on demand: the resting points with
// the circle on their widest pair, the residual along each line, the
// interval histogram, the two-finger distance over time with the merges, or
// the paths over the pad outline.
class QualityPlotView : public QWidget
{
    Q_OBJECT

public:
    enum class Plot { Resting, Residuals, Intervals, TwoFingers, Paths };

    explicit QualityPlotView(QWidget* parent = nullptr);

    void setResult(const QualityResult& result);
    void setPlot(Plot plot);
    Plot plot() const { return shown; }

    QSize sizeHint() const override { return {420, 260}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QualityResult result;
    Plot shown = Plot::Paths;
};

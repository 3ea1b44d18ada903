#include "tuningassistant/signalhistorypanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const int ControlSpacing = 6;

QIcon swatch(const QColor &colour)
{
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(QRect(0, 2, 10, 6), colour);
    return QIcon(pixmap);
}

} // namespace

SignalHistoryPanel::SignalHistoryPanel(QWidget *parent)
    : QWidget(parent)
    , m_view(new SignalHistoryView(this))
    , m_controlsBox(new QWidget(this))
    , m_pause(new QPushButton(QStringLiteral("Pause"), m_controlsBox))
{
    m_view->setObjectName(QStringLiteral("signalHistoryView"));
    m_pause->setObjectName(QStringLiteral("pausePushButton"));
    m_pause->setCheckable(true);
    m_pause->setMinimumWidth(m_pause->fontMetrics().horizontalAdvance(QStringLiteral("Resume")) + 24);
    m_pause->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    const char *allNames[2] = {"allXCheckBox", "allYCheckBox"};
    const QString allTexts[2] = {QStringLiteral("All X"), QStringLiteral("All Y")};
    for (SignalHistoryView::Group group : {SignalHistoryView::XGroup, SignalHistoryView::YGroup}) {
        m_all[group] = new QCheckBox(allTexts[group], m_controlsBox);
        m_all[group]->setObjectName(QLatin1String(allNames[group]));
        m_all[group]->setTristate(false);
        connect(m_all[group], &QCheckBox::clicked, this, [this, group] { allToggled(group); });
    }

    // The boxes are laid out again for each width (placeControls), so their
    // width must not hold the panel's minimum width up.
    m_controlsBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    layout->addWidget(m_controlsBox);
    layout->addWidget(m_view, 1);

    connect(m_pause, &QPushButton::toggled, m_view, &SignalHistoryView::setPaused);
    connect(m_view, &SignalHistoryView::pausedChanged, this, &SignalHistoryPanel::pausedChanged);
    rebuildChannelBoxes();
}

void SignalHistoryPanel::setChannelCounts(int xChannels, int yChannels)
{
    m_view->setChannelCounts(xChannels, yChannels);
    if (m_view->xChannelCount() != m_boxesX || m_view->yChannelCount() != m_boxesY)
        rebuildChannelBoxes();
}

void SignalHistoryPanel::rebuildChannelBoxes()
{
    qDeleteAll(m_channelBoxes);
    m_channelBoxes.clear();
    const int nx = m_view->xChannelCount();
    const int ny = m_view->yChannelCount();
    m_boxesX = nx;
    m_boxesY = ny;
    for (int index = 0; index < nx + ny; ++index) {
        const int inGroup = index < nx ? index : index - nx;
        auto *box = new QCheckBox(SignalHistoryView::channelName(index, nx), m_controlsBox);
        box->setObjectName(QStringLiteral("channel%1CheckBox").arg(box->text()));
        box->setIcon(swatch(SignalHistoryView::channelColour(inGroup)));
        box->setIconSize(QSize(10, 10));
        box->setChecked(m_view->isChannelVisible(index));
        connect(box, &QCheckBox::toggled, this, [this, index](bool on) { channelToggled(index, on); });
        m_channelBoxes.append(box);
    }
    updateAllBox(SignalHistoryView::XGroup);
    updateAllBox(SignalHistoryView::YGroup);
    m_boxesPerLine = 0;
    placeControls();
}

int SignalHistoryPanel::boxesPerLine() const
{
    // As many boxes as the width takes beside the "All" box and the button,
    // spread evenly over the lines a group then needs (22 on two lines: 11
    // and 11, not 20 and 2).
    const int widest = qMax(1, qMax(m_boxesX, m_boxesY));
    // Until it is shown the panel's width means nothing yet (a child starts
    // at 100 pixels): one line per group, or the boxes' many short lines
    // would set a minimum height that grows the window for good.
    if (!isVisible())
        return widest;
    int boxWidth = 1;
    for (QCheckBox *box : m_channelBoxes)
        boxWidth = qMax(boxWidth, box->sizeHint().width());
    const int allWidth = qMax(m_all[0]->sizeHint().width(), m_all[1]->sizeHint().width());
    const QMargins margins = layout()->contentsMargins();
    const int spacing = ControlSpacing;
    const int available = width() - margins.left() - margins.right() - allWidth
        - qMax(m_pause->minimumWidth(), m_pause->sizeHint().width()) - 3 * spacing;
    const int fit = qMax(1, (available + spacing) / (boxWidth + spacing));
    const int lines = (widest + fit - 1) / fit;
    return (widest + lines - 1) / lines;
}

void SignalHistoryPanel::placeControls()
{
    const int perLine = boxesPerLine();
    if (perLine == m_boxesPerLine)
        return;
    m_boxesPerLine = perLine;

    // A fresh grid: lines of the X group's boxes, then the Y group's, each
    // group starting with its "All" box; the pause button at the right of
    // the first two lines, the free width left of it.
    delete m_controls;
    m_controls = new QGridLayout(m_controlsBox);
    m_controls->setContentsMargins(0, 0, 0, 0);
    m_controls->setHorizontalSpacing(ControlSpacing);
    m_controls->setVerticalSpacing(2);
    int row = 0;
    for (SignalHistoryView::Group group : {SignalHistoryView::XGroup, SignalHistoryView::YGroup}) {
        const int count = group == SignalHistoryView::XGroup ? m_boxesX : m_boxesY;
        const int first = group == SignalHistoryView::XGroup ? 0 : m_boxesX;
        m_controls->addWidget(m_all[group], row, 0);
        for (int i = 0; i < count; ++i)
            m_controls->addWidget(m_channelBoxes.at(first + i), row + i / perLine, 1 + i % perLine);
        row += qMax(1, (count + perLine - 1) / perLine);
    }
    m_controls->setColumnStretch(perLine + 1, 1);
    m_controls->addWidget(m_pause, 0, perLine + 2, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
}

void SignalHistoryPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

// The first resize arrives just before the panel counts as visible.
void SignalHistoryPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeControls();
}

void SignalHistoryPanel::channelToggled(int index, bool visible)
{
    m_view->setChannelVisible(index, visible);
    updateAllBox(index < m_view->xChannelCount() ? SignalHistoryView::XGroup : SignalHistoryView::YGroup);
}

void SignalHistoryPanel::allToggled(SignalHistoryView::Group group)
{
    // Anything hidden: show all; all shown: hide all.
    const int first = group == SignalHistoryView::XGroup ? 0 : m_view->xChannelCount();
    const int count = group == SignalHistoryView::XGroup ? m_view->xChannelCount() : m_view->yChannelCount();
    bool allShown = true;
    for (int i = first; i < first + count; ++i)
        allShown = allShown && m_view->isChannelVisible(i);
    for (int i = first; i < first + count; ++i)
        m_channelBoxes.at(i)->setChecked(!allShown);
    updateAllBox(group);
}

void SignalHistoryPanel::updateAllBox(SignalHistoryView::Group group)
{
    const int first = group == SignalHistoryView::XGroup ? 0 : m_view->xChannelCount();
    const int count = group == SignalHistoryView::XGroup ? m_view->xChannelCount() : m_view->yChannelCount();
    int shown = 0;
    for (int i = first; i < first + count; ++i)
        shown += m_view->isChannelVisible(i) ? 1 : 0;
    const Qt::CheckState state = shown == 0 ? Qt::Unchecked : shown == count ? Qt::Checked : Qt::PartiallyChecked;
    m_all[group]->setCheckState(state);
    m_all[group]->setEnabled(count > 0);
}

void SignalHistoryPanel::setTouchThresholds(int x, int y)
{
    m_view->setTouchThresholds(x, y);
}

void SignalHistoryPanel::setChannelVisible(int index, bool visible)
{
    if (QCheckBox *box = channelCheckBox(index))
        box->setChecked(visible); // the box hands it on to the view
}

void SignalHistoryPanel::setPaused(bool paused)
{
    m_view->setPaused(paused);
}

void SignalHistoryPanel::pausedChanged(bool paused)
{
    m_pause->setChecked(paused);
    m_pause->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
}

void SignalHistoryPanel::setWindowSeconds(int seconds)
{
    m_view->setWindowSeconds(seconds);
}

void SignalHistoryPanel::clear()
{
    m_view->clear();
}

QCheckBox *SignalHistoryPanel::channelCheckBox(int index) const
{
    return index >= 0 && index < m_channelBoxes.size() ? m_channelBoxes.at(index) : nullptr;
}

void SignalHistoryPanel::selfNormalizedDataSlot(QByteArray selfNormalizedData)
{
    m_view->selfNormalizedDataSlot(selfNormalizedData);
}

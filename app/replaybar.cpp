#include "app/replaybar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <climits>
#include <functional>

#include "app/jumptoclickstyle.h"
#include "replay/recordingreader.h"
#include "replay/replaysource.h"

namespace {
const double Speeds[] = {0.25, 0.5, 1, 2, 4, 8};
constexpr int OneTimesIndex = 2;
constexpr int RefreshMs = 100;

// As wide as its text: a style gives a text button a wide minimum, which
// the bar cannot spare at a small window's width.
QPushButton* button(const QString& name, const QString& text, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    const int textWidth = b->fontMetrics().horizontalAdvance(text);
    b->setMaximumWidth(qMax(textWidth + 4 * b->fontMetrics().averageCharWidth(), b->sizeHint().height() * 3 / 2));
    return b;
}

// The longest text the label shows, for its width.
const QString LongestTime = QStringLiteral("00:00:00:000 (+0000.000 s)");
}

ReplayBar::ReplayBar(const RecordingReader& reader, ReplaySource& source, QWidget* parent)
    : QWidget(parent)
    , reader(reader)
    , source(source)
{
    setObjectName(QStringLiteral("replayBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    fileLabel = new QLabel(this);
    fileLabel->setObjectName(QStringLiteral("replayFileLabel"));
    // The name takes what the bar can spare, up to a short file name's
    // width, and is cut in the middle where it is longer (its tool tip has
    // the whole path). A session is named by its start in the box, with its
    // length and packets in the list.
    fileLabel->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("x.csv")));
    fileLabel->setMaximumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 20);
    sessionBox = new QComboBox(this);
    sessionBox->setObjectName(QStringLiteral("replaySessionComboBox"));
    sessionBox->setToolTip(QStringLiteral("The recordings this file holds"));
    sessionBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    sessionBox->setMinimumContentsLength(QStringLiteral("1: 00:00").size());
    stepBackButton = button(QStringLiteral("replayStepBackPushButton"), QStringLiteral("|<"),
                            QStringLiteral("Back one packet"), this);
    playButton = button(QStringLiteral("replayPlayPushButton"), QStringLiteral("Play"), QString(), this);
    stepForwardButton = button(QStringLiteral("replayStepForwardPushButton"), QStringLiteral(">|"),
                               QStringLiteral("Forward one packet"), this);
    speedBox = new QComboBox(this);
    speedBox->setObjectName(QStringLiteral("replaySpeedComboBox"));
    for (double speed : Speeds)
        speedBox->addItem(QStringLiteral("%1\u00d7").arg(speed), speed);
    speedBox->setCurrentIndex(OneTimesIndex);
    seekSlider = new QSlider(Qt::Horizontal, this);
    seekSlider->setObjectName(QStringLiteral("replaySeekSlider"));
    seekSlider->setMinimumWidth(60);
    // The proxy takes the application's style (it owns only a style handed to it).
    auto* jumpStyle = new JumpToClickStyle;
    jumpStyle->setParent(seekSlider);
    seekSlider->setStyle(jumpStyle);
    // The bar sits in a tool bar, which leaves a widget its size hint unless
    // it asks for more.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    timeLabel = new QLabel(this);
    timeLabel->setObjectName(QStringLiteral("replayTimeLabel"));
    timeLabel->setMinimumWidth(fontMetrics().horizontalAdvance(LongestTime));
    loopBox = new QCheckBox(QStringLiteral("Loop"), this);
    loopBox->setObjectName(QStringLiteral("replayLoopCheckBox"));
    closeButton = button(QStringLiteral("replayClosePushButton"), QStringLiteral("Close Replay"),
                         QStringLiteral("Back to the kit"), this);
    row->addWidget(fileLabel, 1);
    for (QWidget* w : {static_cast<QWidget*>(sessionBox),
                       static_cast<QWidget*>(stepBackButton), static_cast<QWidget*>(playButton),
                       static_cast<QWidget*>(stepForwardButton), static_cast<QWidget*>(speedBox)})
        row->addWidget(w);
    row->addWidget(seekSlider, 4);
    row->addWidget(timeLabel);
    row->addWidget(loopBox);
    row->addWidget(closeButton);

    connect(playButton, &QPushButton::clicked, this, [this] {
        if (this->source.isPlaying())
            this->source.pause();
        else
            this->source.play();
    });
    connect(stepBackButton, &QPushButton::clicked, &source, &ReplaySource::stepBack);
    connect(stepForwardButton, &QPushButton::clicked, &source, &ReplaySource::stepForward);
    connect(speedBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { this->source.setSpeed(speedBox->itemData(index).toDouble()); });
    connect(loopBox, &QCheckBox::toggled, this, [this](bool on) { this->source.setLoop(on); });
    connect(sessionBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ReplayBar::chooseSession);
    // A drag seeks as it goes; a click beside the handle or a key moves it too.
    connect(seekSlider, &QSlider::sliderMoved, this, [this](int ms) { this->source.seek(ms); });
    connect(seekSlider, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove)
            this->source.seek(seekSlider->sliderPosition());
    });
    // A click on the track puts the handle there before the press drags it.
    connect(seekSlider, &QSlider::sliderPressed, this, [this] { this->source.seek(seekSlider->sliderPosition()); });
    connect(closeButton, &QPushButton::clicked, this, &ReplayBar::closeRequested);
    addKeys();
    connect(&source, &ReplaySource::playingChangedSignal, this, [this](bool playing) {
        playButton->setText(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
        showPosition();
    });
    connect(&source, &ReplaySource::positionChangedSignal, this, [this] {
        if (!refresh.isActive())
            refresh.start();
    });
    refresh.setSingleShot(true);
    refresh.setInterval(RefreshMs);
    connect(&refresh, &QTimer::timeout, this, &ReplayBar::showPosition);
}

void ReplayBar::showRecording(const QString& fileName)
{
    this->fileName = QFileInfo(fileName).fileName();
    showFileName();
    fileLabel->setToolTip(fileName);
    const QSignalBlocker blocker(sessionBox);
    sessionBox->clear();
    const QVector<RecordingReader::Session>& sessions = reader.sessions();
    for (int i = 0; i < sessions.size(); ++i) {
        const RecordingReader::Session& s = sessions.at(i);
        sessionBox->addItem(QStringLiteral("%1: %2, %3 s, %4 packets")
                                .arg(i + 1)
                                .arg(RecordingReader::timeOfDayText(s.startTimeOfDay))
                                .arg(s.durationMs / 1000.0, 0, 'f', 1)
                                .arg(s.packetCount));
    }
    sessionBox->setCurrentIndex(0);
    chooseSession(0);
}

// The layout has given the label its width by now.
void ReplayBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    showFileName();
}

void ReplayBar::showFileName()
{
    fileLabel->setText(fileLabel->fontMetrics().elidedText(fileName, Qt::ElideMiddle, fileLabel->width()));
}

void ReplayBar::chooseSession(int session)
{
    if (!source.setSession(session))
        return;
    source.setSpeed(speedBox->currentData().toDouble());
    source.setLoop(loopBox->isChecked());
    seekSlider->setRange(0, int(qMin<qint64>(reader.sessions().at(session).durationMs, INT_MAX)));
    // The session's first packet on show, waiting for play or a step.
    source.stepForward();
    showPosition();
}

void ReplayBar::showPosition()
{
    const int session = source.session();
    if (session < 0)
        return;
    const qint64 ms = source.currentMs();
    if (!seekSlider->isSliderDown()) {
        const QSignalBlocker blocker(seekSlider);
        seekSlider->setValue(int(ms));
    }
    timeLabel->setText(QStringLiteral("%1 (+%2 s)")
                           .arg(RecordingReader::timeOfDayText(reader.sessions().at(session).startTimeOfDay + ms))
                           .arg(ms / 1000.0, 0, 'f', 3));
}

// The keys of a media player while the bar shows: Space plays and pauses, the
// arrows step a packet, Home and End go to the session's start and end. A
// field being edited keeps its own keys (it takes them before a shortcut).
void ReplayBar::addKeys()
{
    const auto key = [this](Qt::Key k, const std::function<void()>& run) {
        auto* shortcut = new QShortcut(QKeySequence(k), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, run);
    };
    key(Qt::Key_Space, [this] { playButton->click(); });
    key(Qt::Key_Left, [this] { source.stepBack(); });
    key(Qt::Key_Right, [this] { source.stepForward(); });
    key(Qt::Key_Home, [this] { source.seek(seekSlider->minimum()); });
    key(Qt::Key_End, [this] { source.seek(seekSlider->maximum()); });
    playButton->setToolTip(QStringLiteral("Play or pause (Space)"));
    stepBackButton->setToolTip(QStringLiteral("Back one packet (Left)"));
    stepForwardButton->setToolTip(QStringLiteral("Forward one packet (Right)"));
    seekSlider->setToolTip(QStringLiteral("Click to jump there; Home and End go to the start and the end"));
}

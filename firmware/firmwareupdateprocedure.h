#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>

#include "firmware/bootloaderidentitystore.h"
#include "firmware/heximage.h"

class ApplicationInterface;

// The firmware update without a window: stops the bridge's jobs, puts the
// controller into its bootloader, checks that the bootloader answers, takes
// the HEX image, unlocks, erases and writes the program flash row by row with
// an error-register check after every row, leaves the bootloader, reads the
// new firmware information and restarts the data streams.
//
// Every step reports its progress lines by signal, as a list would show them:
// a line is added, or (for the erase and write percentages) the last line is
// replaced. The firmware update dialog shows them in its list; the
// command-line tool prints them. Nothing here needs widgets.
//
// A controller that answers with its bootloader's identity before the entry
// sequence as after it is waiting in its bootloader from an update that did
// not finish (the cable pulled, a row that failed, the program closed): the
// update then goes on from there instead of stopping. It is recognised by the
// identity this object met at its last check, by the identities remembered in
// the user's settings (BootloaderIdentityStore, written at every check), or
// because the caller asserts it (setResume). Success is reported only once
// the controller answers with another identity than its bootloader's after
// the exit: a bootloader that does not start the image keeps it there.
//
// run() returns when the procedure has ended. It runs on the calling thread;
// its command waits and its pauses keep the event loop turning, so a window
// repaints meanwhile. Every command waits at most the link's answer time-out.
class FirmwareUpdateProcedure : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Updated,    // the new firmware runs and the streams are restarted
        Abandoned,  // no usable image: the controller went back to its old firmware
        Failed,     // a step failed; the controller may still be in its bootloader
        Interrupted // the caller asked it to stop (setStopRequest); see stillInBootloader()
    };
    Q_ENUM(Outcome)

    // The steps the percentage reports name, in order.
    enum class Step {
        ReadFirmwareInformation = 1,
        EnterBootloader,
        CheckBootloader,
        LoadImage,
        UnlockFlash,
        EraseMemory,
        WriteMemory,
        ExitBootloader,
        ReadNewFirmwareInformation
    };
    Q_ENUM(Step)
    static constexpr int StepCount = 9;
    // A few words for the step, e.g. "Erasing memory".
    static QString stepName(Step step);

    // Loads the image at the parsing step; the dialog asks the user for the
    // file there. Returns the load's result; a failure's message is added as
    // a progress line.
    using ImageSource = std::function<HexImage::Result(HexImage& image)>;

    explicit FirmwareUpdateProcedure(ApplicationInterface* applicationInterface, QObject* parent = nullptr);

    // An image loaded and checked beforehand, programmed as it is: the
    // parsing step then only confirms it. Replaces any image source.
    void setImage(const HexImage& image);
    // An image source asked at the parsing step of every run.
    void setImageSource(ImageSource source);
    // The caller asserts that the controller is waiting in its bootloader
    // even where nothing remembers its identity (an update begun on another
    // computer): an identity unchanged by the entry sequence is then taken as
    // the bootloader's, unless it names a known application firmware.
    void setResume(bool resume) { resumeAsserted = resume; }
    // Where the bootloader identities are remembered (default: the user's
    // settings, BootloaderIdentityStore::defaultFilePath()).
    void setIdentityStoreFile(const QString& path) { identityStore = BootloaderIdentityStore(path); }
    // Asked between steps and between rows: once it answers true, the update
    // stops as soon as the controller can be left in a known state. Before
    // the bootloader is entered nothing has changed; before the first erase
    // the controller goes back to its program (the abandon path); during the
    // erase or the write the row under way is finished and the controller
    // stays in its bootloader; the exit and the last read are done. run()
    // then returns Interrupted (Updated where the update was already done).
    void setStopRequest(std::function<bool()> stopRequested) { stopRequest = std::move(stopRequested); }
    // How the user finishes an update that stopped half way, as the end of
    // the line that says the controller has no working program.
    void setFinishHint(const QString& hint) { finishHint = hint; }

    // The whole update. Does nothing (returns Failed) while one is running.
    Outcome run();
    bool isRunning() const { return running; }

    const HexImage& image() const { return hexImage; }
    // Firmware major, minor, application identifier high, low, as the
    // application reported them when it came back at the end of the last run
    // (empty before any such run).
    QByteArray newFirmwareInformation() const { return newInformation; }
    // The text of the last line the last run added: after a failure, the
    // failing step's closing line (the line on the controller's state that
    // may follow it is not counted).
    QString lastLine() const { return last; }
    // The last run failed with the controller in its bootloader after its
    // program had begun to be erased (in that run or an earlier one): it has
    // no working program until an update completes.
    bool leftWithoutProgram() const { return withoutProgram; }
    // The last run ended with the controller in its bootloader (with or
    // without a working program: an erase refused at its first row leaves
    // the program as it was, which starts again at the next power-on).
    bool stillInBootloader() const { return leftInBootloader; }
    // The line that says so.
    QString withoutProgramLine() const;

signals:
    void lineAddedSignal(const QString& line);
    void lastLineReplacedSignal(const QString& line);
    // The step that runs and how far it has got: 0 when it starts, 100 when
    // it is done, and each whole percent between for the erase and the write.
    // A step that fails reports no 100.
    void stepProgressSignal(FirmwareUpdateProcedure::Step step, int percent);
    // The erase and the write row by row: rows done of the image's rows, 0
    // when the step starts and after each row the bootloader confirmed.
    void rowProgressSignal(FirmwareUpdateProcedure::Step step, int rowsDone, int rows);
    // The controller's registers should be read again into the panels: the
    // application runs again after an update or an abandoned one.
    void loadGUIRegistersSignal();
    // The firmware information the procedure read, as the identification
    // reports it (version major and minor, application ID high and low): the
    // application's before and after the update, the bootloader's between.
    void firmwareInformationSignal(const QByteArray& information);

private:
    // One row operation: sends its commands, true on success; on failure
    // failureLine holds the line to add (empty when the failure has none).
    using RowOperation = std::function<bool(quint32 address, QString& failureLine)>;

    Outcome runSteps();
    bool stopRequested() const { return stopRequest && stopRequest(); }
    // One step: its progress at 0 and at 100 %, its line when done (after
    // pauseMs), its failure line otherwise.
    bool runStep(Step step, bool (FirmwareUpdateProcedure::*action)(), const QString& doneLine,
                 const QString& failureLine, int pauseMs = 0);
    // The firmware information block (version, identifier); a failure adds its line.
    bool readFirmwareInformation(QByteArray& information);
    bool readFirmwareInformationBefore();
    bool enterBootloader();
    bool checkBootloader();
    bool loadImage();
    bool unlockFlash();
    bool eraseMemory();
    bool writeMemory();
    bool processRows(Step step, const QString& progressText, const RowOperation& operation);
    bool setRow(quint32 address);
    // False for a failure; codeRead tells whether the bootloader answered
    // with an error code (a command it refused) rather than not at all.
    bool checkErrorRegister(const QString& readFailureLine, QString& failureLine, bool* codeRead = nullptr);
    bool exitBootloader();
    // Exit, then the identity read again: still the bootloader's means the
    // firmware did not start (notStartedLine says which).
    bool leaveBootloader(const QString& notStartedLine);
    bool readFirmwareInformationAfter();
    Outcome finishSuccessfully();
    Outcome abandon();
    void restartDataStreams();

    void addLine(const QString& line);
    // A step's closing line, unless the step's own last line says the same.
    void addStepFailureLine(const QString& line);
    void replaceLastLine(const QString& line);
    void stepStarted(Step step);
    void stepDone(Step step);
    // A write to a command register; the pause after it runs from here.
    bool writeCommand(quint8 address, quint8 value);
    void pause(int milliseconds);

    static QString firmwareInformationLine(const QString& heading, const QByteArray& information);
    // The four firmware information bytes name a known application firmware.
    static bool applicationIdentity(const QByteArray& information);

    ApplicationInterface* appInterface;
    HexImage hexImage;
    bool imageGiven = false;
    ImageSource imageSource;
    // Firmware major, minor, application identifier high, low, as read
    // before entering the bootloader.
    QByteArray firmwareInformation;
    QByteArray newInformation;
    // The bootloader's identity as the last check read it, and whether the
    // last run ended with the controller still in its bootloader.
    QByteArray bootloaderIdentity;
    bool leftInBootloader = false;
    BootloaderIdentityStore identityStore;
    bool resumeAsserted = false;
    QString finishHint;
    std::function<bool()> stopRequest;
    // This run: a row erase went out that the bootloader did not refuse
    // (the program may be partly gone); the controller was found waiting in
    // its bootloader; the stop request ended it.
    bool erasingBegun = false;
    bool resumedRun = false;
    bool stopped = false;
    bool withoutProgram = false;
    bool running = false;
    QString last;
    QElapsedTimer commandSent;
};

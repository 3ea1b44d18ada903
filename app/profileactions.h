#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "config/parameterprofile.h"

class QAction;
class QWidget;
class ApplicationInterface;

// The main window's profile entries: save the controller's parameters to a
// profile, compare a profile with the controller, and load one into it. Only
// differing parameters are written, each as a settings panel writes it, then
// everything is read back; storing to flash is offered, never done unasked.
class ProfileActions : public QObject
{
    Q_OBJECT
public:
    ProfileActions(ApplicationInterface& applicationInterface, QWidget* window);

    QAction* saveAction() const { return save; }
    QAction* compareAction() const { return compare; }
    QAction* loadAction() const { return load; }

    // The file the user picks: by default a file dialog. Empty: cancelled.
    using FileChooser = std::function<QString(bool forSaving)>;
    void setFileChooser(FileChooser chooser) { chooseFile = std::move(chooser); }
    // Writes one parameter's value to the controller as its panel does; by
    // default the one-register writes of the settings panels.
    using ParameterWriter = std::function<bool(const ParameterProfile::Parameter&)>;
    void setParameterWriter(ParameterWriter writer) { writeParameter = std::move(writer); }

public slots:
    void setLinkOpen(bool open);
    void saveProfile();
    void compareWithController();
    void loadProfile();

signals:
    void transactionMessageSignal(QString message);
    // Channel counts or pin map rows were loaded: Configure Controller
    // applies them, as after the sensor panel's write.
    void highlightConfigureControllerSignal();

private:
    bool readProfileFile(ParameterProfile& profile, QString& path);
    bool readController(QMap<quint8, quint8>& registers);
    bool defaultWrite(const ParameterProfile::Parameter& parameter);
    void fail(const QString& message);

    ApplicationInterface& appInterface;
    QWidget* window;
    QAction* save;
    QAction* compare;
    QAction* load;
    FileChooser chooseFile;
    ParameterWriter writeParameter;
};

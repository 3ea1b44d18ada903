#pragma once

#include <QImage>
#include <QObject>

class MainToolBar;
class PanelLayout;
class QAction;
class QWidget;

// The "Save Picture…" action: the view of the tab shown (touch, gestures or
// sensor), with the gesture window beside it when the tab shows one, saved
// as a PNG at the screen's device pixel ratio.
class ViewPicture : public QObject
{
    Q_OBJECT

public:
    // Its action goes on the tool bar.
    ViewPicture(PanelLayout& layout, MainToolBar& toolBar, QWidget* window);

    QAction* action() const { return savePictureAction; }

    // The view and, when given, the gesture window to its right, top-aligned
    // on white, at the view's device pixel ratio.
    static QImage compose(QWidget* view, QWidget* gestureWindow);
    // The picture of what the window shows now.
    QImage picture() const;
    // As PNG; false, with the system's reason, when it could not be saved
    // (an older file stays whole).
    bool save(const QString& filePath, QString* reason = nullptr) const;

signals:
    void logMessageSignal(QString message);

public slots:
    // Asks for a file name and saves the picture there.
    void saveAs();

private:
    PanelLayout& layout;
    QWidget* window;
    QAction* savePictureAction;
};

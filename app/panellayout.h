#pragma once

#include <QList>
#include <QObject>
#include <QVector>

class QScrollArea;
class QStackedWidget;
class QWidget;

// Where the panels sit in the main window. Each panel or tab stack is a child
// of one of the form's containers and fills it, shown or hidden, whenever the
// window or the container is resized (the containers have no layout of their
// own, so their content never moves the grid's columns). The configuration
// tabs are pages of three stacks, turned together: the settings column, the
// view column and the current-gesture column (empty for a tab without the
// gesture window). The settings column scrolls where the window is too short
// for the tab's settings (a small screen, or a large scale).
class PanelLayout : public QObject
{
    Q_OBJECT

public:
    struct Columns
    {
        QWidget* settings;
        QWidget* view;
        QWidget* gesture;
    };

    // window: its resizes are followed as well; containers: every container
    // whose panels are kept filling it, the tab columns among them.
    PanelLayout(QWidget* window, const QList<QWidget*>& containers, const Columns& columns);

    // Makes panel a child of container, filling it.
    static void place(QWidget* panel, QWidget* container);

    // A tab's pages; the tab's number is its place in the order of adding.
    // The gesture page may be shared by tabs; nullptr leaves that column empty.
    int addTab(QWidget* settings, QWidget* view, QWidget* gesture);
    void showTab(int tab);
    // The pages of the tab shown: its view and its gesture window (null for
    // a tab without one).
    QWidget* currentView() const;
    QWidget* currentGesture() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Tab
    {
        QWidget* settings;
        QWidget* view;
        QWidget* gesture;
    };

    static void fit(QWidget* container);
    static void showPage(QStackedWidget* stack, QWidget* page);

    QWidget* window;
    QList<QWidget*> containers;
    QScrollArea* settingsScroll;
    QStackedWidget* settingsStack;
    QStackedWidget* viewStack;
    QStackedWidget* gestureStack;
    QWidget* noGesturePage;
    QVector<Tab> tabs;
};

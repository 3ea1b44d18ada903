#include "app/panellayout.h"

#include <QEvent>
#include <QScrollArea>
#include <QStyle>
#include <QStackedWidget>

namespace {

// A stack keeps its hidden pages at its own size too, so that a page comes
// back already fitting, as every panel of the window does.
class FillingStack : public QStackedWidget
{
public:
    FillingStack(QWidget* parent, const char* name)
        : QStackedWidget(parent)
    {
        setObjectName(QLatin1String(name));
    }

    // The page shown is what must fit; the stack's own layout would ask
    // for the largest page of every tab.
    QSize minimumSizeHint() const override
    {
        const QWidget* page = currentWidget();
        const QMargins frame = contentsMargins();
        return page ? page->minimumSizeHint().grownBy(frame) : QStackedWidget::minimumSizeHint();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QStackedWidget::resizeEvent(event);
        for (int i = 0; i < count(); ++i)
            widget(i)->setGeometry(contentsRect());
    }
};

} // namespace

PanelLayout::PanelLayout(QWidget* window, const QList<QWidget*>& containers, const Columns& columns)
    : QObject(window)
    , window(window)
    , containers(containers)
    , settingsScroll(new QScrollArea(columns.settings))
    , settingsStack(new FillingStack(settingsScroll, "settingsTabStack"))
    , viewStack(new FillingStack(columns.view, "viewTabStack"))
    , gestureStack(new FillingStack(columns.gesture, "gestureTabStack"))
    , noGesturePage(new QWidget(gestureStack))
{
    settingsScroll->setObjectName(QStringLiteral("settingsScrollArea"));
    settingsScroll->setFrameShape(QFrame::NoFrame);
    settingsScroll->setWidgetResizable(true);
    settingsScroll->setWidget(settingsStack);
    place(settingsScroll, columns.settings);
    // Room for the scroll bar beside the settings, which are laid out for
    // the column's width without one.
    columns.settings->setMinimumWidth(columns.settings->minimumWidth()
                                      + settingsScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    for (QStackedWidget* stack : {viewStack, gestureStack})
        place(stack, stack->parentWidget());
    gestureStack->addWidget(noGesturePage);
    window->installEventFilter(this);
    for (QWidget* container : containers)
        container->installEventFilter(this);
}

void PanelLayout::place(QWidget* panel, QWidget* container)
{
    panel->setParent(container);
    panel->setGeometry(container->rect());
    panel->show();
}

int PanelLayout::addTab(QWidget* settings, QWidget* view, QWidget* gesture)
{
    if (!gesture)
        gesture = noGesturePage;
    for (auto [stack, page] : {std::pair{settingsStack, settings}, {viewStack, view}, {gestureStack, gesture}}) {
        if (stack->indexOf(page) < 0) {
            stack->addWidget(page);
            page->setGeometry(stack->contentsRect());
        }
    }
    tabs.append({settings, view, gesture});
    if (tabs.size() == 1)
        showTab(0);
    return tabs.size() - 1;
}

void PanelLayout::showTab(int tab)
{
    if (tab < 0 || tab >= tabs.size())
        return;
    const Tab& pages = tabs.at(tab);
    showPage(settingsStack, pages.settings);
    showPage(viewStack, pages.view);
    showPage(gestureStack, pages.gesture);
    // The scroll area sizes the stack by the page it shows.
    settingsStack->updateGeometry();
}

QWidget* PanelLayout::currentView() const
{
    return viewStack->currentWidget();
}

QWidget* PanelLayout::currentGesture() const
{
    QWidget* page = gestureStack->currentWidget();
    return page == noGesturePage ? nullptr : page;
}

void PanelLayout::showPage(QStackedWidget* stack, QWidget* page)
{
    page->setGeometry(stack->contentsRect());
    stack->setCurrentWidget(page);
}

void PanelLayout::fit(QWidget* container)
{
    const auto panels = container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* panel : panels)
        panel->setGeometry(0, 0, container->width(), container->height());
}

// The grid lays the containers out after the window's own resize has been
// handled, so each container's resize is followed as well.
bool PanelLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == window) {
            for (QWidget* container : containers)
                fit(container);
        } else if (auto* container = qobject_cast<QWidget*>(watched); container && containers.contains(container)) {
            fit(container);
        }
    }
    return QObject::eventFilter(watched, event);
}

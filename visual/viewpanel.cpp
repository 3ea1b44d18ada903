#include "visual/viewpanel.h"

#include "ui_configuregesturestabmainvisualization.h"
#include "ui_configuresensortabmainvisualization.h"
#include "ui_configuretouchtabmainvisualization.h"
#include "visual/gesturereplayview.h"
#include "visual/sensorview.h"
#include "visual/touchview.h"

namespace {

// The form's widgets belong to the panel once set up; the form object itself
// is only needed to find the view.
template <class Form>
QWidget *setUp(QWidget *panel)
{
    Form form;
    form.setupUi(panel);
    return form.graphWidget;
}

} // namespace

ViewPanel::ViewPanel(QWidget *parent)
    : QWidget(parent)
{
}

ViewPanel *ViewPanel::touch(QWidget *parent)
{
    auto *panel = new ViewPanel(parent);
    panel->m_view = setUp<Ui::ConfigureTouchTabMainVisualization>(panel);
    return panel;
}

ViewPanel *ViewPanel::gestures(QWidget *parent)
{
    auto *panel = new ViewPanel(parent);
    panel->m_view = setUp<Ui::ConfigureGesturesTabMainVisualization>(panel);
    return panel;
}

ViewPanel *ViewPanel::sensor(QWidget *parent)
{
    auto *panel = new ViewPanel(parent);
    panel->m_view = setUp<Ui::ConfigureSensorTabMainVisualization>(panel);
    return panel;
}

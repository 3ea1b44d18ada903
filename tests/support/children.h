#pragma once
// Reaching a form's widgets by their object names.

#include <QLatin1String>
#include <QWidget>

// The child of that type and name; a missing one ends the run at once, since
// a renamed object name is a broken contract, not a failed check.
template <typename T>
T* child(QWidget* parent, const char* name)
{
    T* widget = parent->findChild<T*>(QLatin1String(name));
    if (!widget)
        qFatal("no child %s", name);
    return widget;
}

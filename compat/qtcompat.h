#pragma once

// The few places where Qt 5.15 and Qt 6 differ in a way that one spelling
// cannot cover. Everything else in the tree is written so that it builds with
// both (versionless CMake targets, QRegularExpression, QStringView, ...); when
// a new difference turns up, it gets a name here rather than an #if at the
// place that meets it.

#include <QtGlobal>

namespace QtCompat {

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
// The result argument of QAbstractNativeEventFilter::nativeEventFilter().
using NativeEventResult = qintptr;
#else
using NativeEventResult = long;
#endif

} // namespace QtCompat

#pragma once
// A painted widget as an image, for checks at the pixels that carry meaning.

#include <QImage>

class QWidget;

// The widget and its children painted over white (the body frame the views
// sit in, which shows where a view draws no background of its own), without
// the window background a top-level widget would otherwise get. With
// PADSCOPE_TEST_SAVE_IMAGES set, the image is also saved as
// <data tag or test function>.png in the working directory.
QImage render(QWidget& view);

// A white image of the widget's size and resolution, to draw what the widget
// should show: text drawn into it is laid out as the widget lays it out, not
// for the image's default resolution.
QImage canvasLike(const QWidget& view);

#pragma once

#include <QProxyStyle>

// A click on a slider's track puts the handle there, as media players' seek
// bars do, instead of moving it a page at a time; the press then drags on.
class JumpToClickStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

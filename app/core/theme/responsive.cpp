/*
 * Sorts window widths into three layout classes and answers the same question for a widget through
 * its top-level window. The widget helpers all go through screenSizeFor, so the two breakpoints
 * are the only place where the limits are set.
 */
#include "core/theme/responsive.h"

#include <QWidget>

namespace {

constexpr double kTablet = 700;
constexpr double kDesktop = 1100;

}  // namespace

ScreenSize screenSizeFor(double width) {
    if (width < kTablet) {
        return ScreenSize::mobile;
    }
    return width >= kDesktop ? ScreenSize::desktop : ScreenSize::tablet;
}

QString toString(ScreenSize size) {
    switch (size) {
        case ScreenSize::mobile:
            return QStringLiteral("ScreenSize.mobile");
        case ScreenSize::tablet:
            return QStringLiteral("ScreenSize.tablet");
        case ScreenSize::desktop:
            break;
    }
    return QStringLiteral("ScreenSize.desktop");
}

namespace ResponsiveContext {

double screenWidth(const QWidget* widget) {
    // Without a widget the width is 0, which falls in the mobile class.
    const QWidget* ventana = widget ? widget->window() : nullptr;
    return ventana ? ventana->width() : 0;
}

ScreenSize screenSize(const QWidget* widget) {
    return screenSizeFor(screenWidth(widget));
}

bool isMobile(const QWidget* widget) {
    return screenSize(widget) == ScreenSize::mobile;
}

bool isDesktop(const QWidget* widget) {
    return screenSize(widget) == ScreenSize::desktop;
}

}  // namespace ResponsiveContext

#include "app_entry.h"
#include "core/theme/app_theme.h"
#include "engine.h"

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Until the real root view lands, the application shows who it is and which server it
// would talk to, so that the host can be tried end to end.
QWidget* placeholderRootView() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("marvessa-app"));
    auto* layout = new QVBoxLayout(root);
    layout->addStretch();

    auto* title = new QLabel(QStringLiteral("Velarix"), root);
    title->setObjectName(QStringLiteral("inicio-titulo"));
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 2.2);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    const QString server = QSettings().value(QStringLiteral("api.base_url")).toString();
    auto* subtitle =
        new QLabel(server.isEmpty() ? QStringLiteral("Panel de administración")
                                    : QStringLiteral("Panel de administración · %1").arg(server),
                   root);
    subtitle->setObjectName(QStringLiteral("inicio-servidor"));
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitle);
    layout->addStretch();
    return root;
}

}  // namespace

VELARIX_APP_EXPORT QWidget* velarix_app_main(Engine& engine,
                                             const std::vector<std::string>& arguments) {
    Q_UNUSED(engine);
    Q_UNUSED(arguments);
    // The desktop's brightness is read before our palette replaces the platform's.
    const Brightness brillo = AppTheme::systemBrightness();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        (brillo == Brightness::dark ? AppTheme::dark() : AppTheme::light()).apply(*app);
    }
    return placeholderRootView();
}

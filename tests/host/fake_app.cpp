// A stand-in application library for the host tests.
#include "app_entry.h"
#include "engine.h"

#include <QLabel>
#include <QStringList>

#include <unistd.h>

VELARIX_APP_EXPORT QWidget* velarix_app_main(Engine& engine,
                                             const std::vector<std::string>& arguments) {
#ifdef FAKE_APP_PLANTED
    // A library planted in the working directory must never run.
    _exit(42);
#endif
    QStringList shown;
    for (const auto& argument : arguments) {
        shown << QStringLiteral("[%1]").arg(QString::fromStdString(argument));
    }
    auto* root = new QLabel(shown.join(QLatin1Char(' ')));
    root->setObjectName(QStringLiteral("app-falsa"));
    root->setProperty("engine", QVariant::fromValue(static_cast<void*>(&engine)));
    return root;
}

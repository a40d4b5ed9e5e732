#include "presentation/screens/historia/ficha_clinica.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "data/datasources/historia_remote_datasource.h"
#include "domain/entities/ficha_clinica.h"
#include "presentation/router/app_router.h"
#include "presentation/screens/historia/historia_screen.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/iconos.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// Fills `nombre` with the patient's name once the file is read, or the failure's message.
QCoro::Task<void> ponerNombre(HistoriaRemoteDataSource& historia, QString id, QLabel* nombre) {
    const QPointer<QLabel> viva(nombre);
    QString texto;
    try {
        const HcFicha ficha = co_await historia.ficha(id);
        texto = ficha.nombre;
    } catch (const ApiException& e) {
        texto = e.message();
    }
    if (viva) {
        viva->setText(texto);
    }
}

}  // namespace

FichaClinica::FichaClinica(const ServiciosDeHistoria& servicios, QString pacienteId,
                           std::optional<QString> consultaId, QWidget* parent)
    : QWidget(parent), pacienteId_(std::move(pacienteId)), consultaId_(std::move(consultaId)) {
    setObjectName(QStringLiteral("ficha-clinica"));
    const AppTheme& tema = AppTheme::of(parent);
    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 16, 0, 16);
    columna->setSpacing(12);
    auto* volver =
        new QPushButton(icono(Icono::izquierda, tema.primary), QStringLiteral("Volver"), cuerpo);
    volver->setObjectName(QStringLiteral("ficha-volver"));
    volver->setProperty("variante", QStringLiteral("text"));
    AppRouter* router = &servicios.router;
    connect(volver, &QPushButton::clicked, this,
            [router] { router->go(QStringLiteral("/historia")); });
    auto* fila = new QHBoxLayout;
    fila->addWidget(volver);
    fila->addStretch();
    columna->addLayout(fila);
    nombre_ = tituloDeSeccion(QString(), cuerpo);
    nombre_->setObjectName(QStringLiteral("ficha-nombre"));
    columna->addWidget(nombre_);
    columna->addStretch();
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(new ContentContainer(cuerpo, 860, this));
    ponerNombre(servicios.historia, pacienteId_, nombre_);
}

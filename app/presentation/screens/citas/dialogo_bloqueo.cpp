#include "presentation/screens/citas/dialogo_bloqueo.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/texto_recortado.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// A label over its field, closer to it than to the rest of the column.
QVBoxLayout* grupoDeBloqueo(const QString& etiqueta, QWidget* campo, QWidget* parent) {
    auto* grupo = new QVBoxLayout;
    grupo->setSpacing(4);
    grupo->addWidget(rotulo(etiqueta, parent, "apagado"));
    grupo->addWidget(campo);
    campo->setAccessibleName(etiqueta);
    return grupo;
}

QComboBox* quienDelBloqueo(const std::vector<ProfesionalAgenda>& profesionales,
                           bool todoElConsultorio, QWidget* parent) {
    auto* quien = new QComboBox(parent);
    quien->setObjectName(QStringLiteral("bloqueo-quien"));
    // A long name is cut in the field instead of widening the sheet past the window.
    quien->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    quien->setMinimumContentsLength(12);
    if (todoElConsultorio) {
        quien->addItem(QStringLiteral("Todo el consultorio"));
    }
    // The first own file, else the whole practice (none for a user without one).
    int elegido = todoElConsultorio ? 0 : -1;
    bool propia = false;
    for (const ProfesionalAgenda& p : profesionales) {
        if (!todoElConsultorio && !p.esMiFicha) {
            continue;
        }
        if (p.esMiFicha && !propia) {
            elegido = quien->count();
            propia = true;
        }
        quien->addItem(p.nombre, p.id);
    }
    quien->setCurrentIndex(elegido);
    return quien;
}

}  // namespace

QCoro::Task<std::optional<BloqueoElegido>> pedirBloqueo(
    QWidget* sobre, int dias, int tramos, std::vector<ProfesionalAgenda> profesionales,
    bool todoElConsultorio) {
    const QPointer<QWidget> vivo(sobre);
    const QString titulo =
        dias == 1 ? QStringLiteral("Marcar 1 día") : QStringLiteral("Marcar %1 días").arg(dias);
    HojaDeDialogo h = hojaDeDialogo(titulo);
    h.columna->itemAt(0)->widget()->setObjectName(QStringLiteral("bloqueo-titulo"));

    QLabel* nota = notaPequena(QStringLiteral("El bot dejará de ofrecer horas esos días."), h.raiz);
    nota->setObjectName(QStringLiteral("bloqueo-nota"));
    h.columna->addWidget(nota);

    QComboBox* quien = quienDelBloqueo(profesionales, todoElConsultorio, h.raiz);
    h.columna->addLayout(grupoDeBloqueo(QStringLiteral("¿De quién?"), quien, h.raiz));

    auto* motivo = new QLineEdit(h.raiz);
    motivo->setObjectName(QStringLiteral("bloqueo-motivo"));
    motivo->setPlaceholderText(QStringLiteral("Vacaciones"));
    QVBoxLayout* grupoDelMotivo =
        grupoDeBloqueo(QStringLiteral("Motivo (opcional)"), motivo, h.raiz);
    auto* ayuda = new TextoRecortado(QStringLiteral("Lo ve el equipo en la agenda."), 2, h.raiz);
    ayuda->setObjectName(QStringLiteral("bloqueo-motivo-ayuda"));
    ayuda->setProperty("rol", QStringLiteral("apagado"));
    ayuda->setFont(AppTheme::of(h.raiz).textStyle(TextStyle::bodySmall, ayuda->font()));
    grupoDelMotivo->addWidget(ayuda);
    h.columna->addLayout(grupoDelMotivo);

    if (tramos > 1) {
        QLabel* partes = notaPequena(
            QStringLiteral("Los días no son seguidos: se guardarán como %1 bloqueos.").arg(tramos),
            h.raiz);
        partes->setObjectName(QStringLiteral("bloqueo-tramos"));
        h.columna->addWidget(partes);
    }

    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("bloqueo-cancelar"), "text");
    QPushButton* marcar =
        h.boton(QStringLiteral("Marcar"), QStringLiteral("bloqueo-marcar"), "filled");
    // An empty choice would mean the whole practice, which this user may not block.
    marcar->setEnabled(quien->count() > 0);
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("bloqueo"), 440);

    // Read when "Marcar" is pressed: the sheet and its fields go once it finishes.
    auto elegido = std::make_shared<std::optional<BloqueoElegido>>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(marcar, &QPushButton::clicked, hoja, [hoja, quien, motivo, elegido] {
        const QVariant id = quien->currentData();
        *elegido = BloqueoElegido{
            .motivo = motivo->text(),
            .profesionalId = id.isValid() ? std::optional(id.toString()) : std::nullopt};
        hoja->accept();
    });
    const int fin = co_await hoja->abrir();
    if (!vivo || fin != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return std::optional<BloqueoElegido>(*elegido);
}

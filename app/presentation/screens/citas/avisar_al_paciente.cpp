/*
 * Runs a dialog that sends one written notice to the patient of an appointment and lists the
 * notices sent before. The free coroutine at the end builds the sheet, puts the form in it and
 * waits until it closes, while the form reports back through two signals, one for cancelling and
 * one for a notice accepted. Two flags steer the form: one lets the earlier notices be read a
 * single time, the other blocks a second send while one is under way. Both network calls suspend,
 * so each is followed by a check that the widget still exists before its members are touched.
 */
#include "presentation/screens/citas/avisar_al_paciente.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "core/utils/registro.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

// The stored time is turned into local time first, so the hour shown is that of the user's
// machine.
QString Avisar::lineaDe(const AvisoDeCita& aviso) {
    QString linea = formatearFecha(aviso.cuando.toLocalTime(), u"d MMM HH:mm");
    if (aviso.quien) {
        linea += QStringLiteral(" · ") + *aviso.quien;
    }
    return linea;
}

// The frame is used only here, to add the two buttons, and no reference to it is kept. The data
// source is kept by reference and must outlive the widget.
Avisar::Avisar(AgendaRemoteDataSource& agenda, QString citaId, HojaDeDialogo& marco,
               QWidget* parent)
    : QWidget(parent), agenda_(agenda), citaId_(std::move(citaId)) {
    setObjectName(QStringLiteral("avisar-cuerpo"));
    const AppTheme& tema = AppTheme::of(this);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);

    QLabel* nota = notaPequena(
        QStringLiteral("Le llega por donde escribió, desde el número del consultorio y sin firma. "
                       "Si contesta, la respuesta va a recepción."),
        this);
    nota->setObjectName(QStringLiteral("avisar-nota"));
    columna->addWidget(nota);

    auto* grupo = new QVBoxLayout;
    grupo->setSpacing(4);
    const QString etiqueta = QStringLiteral("El aviso");
    grupo->addWidget(rotulo(etiqueta, this, "apagado"));
    texto_ = campoDeVariasLineas(2, 5, kMaximo, this);
    texto_->setObjectName(QStringLiteral("avisar-texto"));
    texto_->setPlaceholderText(QStringLiteral("Tráete tus exámenes anteriores."));
    texto_->setAccessibleName(etiqueta);
    grupo->addWidget(texto_);
    auto* pie = new QHBoxLayout;
    pie->setSpacing(12);
    lineaDeError_ = lineaDeError(this);
    lineaDeError_->setObjectName(QStringLiteral("avisar-error"));
    pie->addWidget(lineaDeError_, 1, Qt::AlignTop);
    QLabel* contador = rotulo(QStringLiteral("0/%1").arg(kMaximo), this, "apagado");
    contador->setObjectName(QStringLiteral("avisar-contador"));
    contador->setWordWrap(false);
    contador->setAlignment(Qt::AlignRight | Qt::AlignTop);
    contador->setFont(tema.textStyle(TextStyle::bodySmall, contador->font()));
    pie->addWidget(contador, 0, Qt::AlignTop);
    grupo->addLayout(pie);
    columna->addLayout(grupo);

    cargandoBarra_ = new QProgressBar(this);
    cargandoBarra_->setObjectName(QStringLiteral("avisar-cargando"));
    // An equal minimum and maximum makes Qt draw a busy bar without a percentage, since the length
    // of the read is unknown. It shows from the start because cargando_ begins as true, and cargar
    // hides it.
    cargandoBarra_->setRange(0, 0);
    cargandoBarra_->setTextVisible(false);
    cargandoBarra_->setFixedHeight(4);
    columna->addWidget(cargandoBarra_);

    anterioresCaja_ = new QWidget(this);
    anterioresCaja_->setObjectName(QStringLiteral("avisar-anteriores"));
    auto* anteriores = new QVBoxLayout(anterioresCaja_);
    anteriores->setContentsMargins(0, 4, 0, 0);
    anteriores->setSpacing(10);
    anterioresCaja_->hide();
    columna->addWidget(anterioresCaja_);
    columna->addStretch();

    // The counter takes the raw text, outer spaces included, while enviar trims it: "hola" and a
    // space shows 5/600 and sends four characters. Any edit also clears a standing error, so a
    // refusal does not stay beside text that has changed since.
    connect(texto_, &QPlainTextEdit::textChanged, this, [this, contador] {
        contador->setText(QStringLiteral("%1/%2").arg(texto_->toPlainText().size()).arg(kMaximo));
        if (error_) {
            ponerError(std::nullopt);
        }
    });

    cancelar_ = marco.boton(QStringLiteral("Cancelar"), QStringLiteral("avisar-cancelar"), "text");
    enviar_ = marco.boton(QStringLiteral("Enviar"), QStringLiteral("avisar-enviar"), "filled");
    enviar_->setIcon(icono(Icono::enviar, tema.onPrimary));
    connect(cancelar_, &QPushButton::clicked, this, &Avisar::cancelado);
    // The task is not awaited. A QCoro task starts at once and goes on after its handle is
    // dropped, so the outcome comes back through enviado or the error line.
    connect(enviar_, &QPushButton::clicked, this, [this] { enviar(); });
}

void Avisar::enfocar() {
    texto_->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> Avisar::cargar() {
    if (leido_) {
        co_return;
    }
    // Set before the first suspension, so a second call made while the read is still going returns
    // at once.
    leido_ = true;
    const QPointer<Avisar> vivo(this);
    // A local copy lives in the coroutine's frame and stays valid even if the widget is destroyed
    // during the wait.
    const QString id = citaId_;
    std::vector<AvisoDeCita> leidos;
    try {
        std::vector<AvisoDeCita> llegados = co_await agenda_.avisosDeCita(id);
        leidos = std::move(llegados);
    } catch (const std::exception& e) {
        // The dialog works without them.
        qCInfo(lcUi) << "Los avisos anteriores de la cita no se leyeron:" << e.what();
    }
    if (!vivo) {
        co_return;
    }
    // After a failed read the list is empty, and this same path hides the bar and leaves the
    // section hidden.
    anteriores_ = std::move(leidos);
    cargando_ = false;
    cargandoBarra_->hide();
    pintarAnteriores();
}

void Avisar::pintarAnteriores() {
    auto* filas = static_cast<QVBoxLayout*>(anterioresCaja_->layout());
    // Deleting a layout item does not delete the widget it holds, so the widget is handed to
    // retirar before the item goes.
    while (QLayoutItem* item = filas->takeAt(0)) {
        retirar(item->widget());
        delete item;
    }
    anterioresCaja_->setVisible(!anteriores_.empty());
    if (anteriores_.empty()) {
        return;
    }
    const AppTheme& tema = AppTheme::of(this);
    QLabel* titulo = rotulo(QStringLiteral("Ya le escribiste"), anterioresCaja_);
    titulo->setObjectName(QStringLiteral("avisar-anteriores-titulo"));
    QFont negrita = tema.textStyle(TextStyle::labelLarge, titulo->font());
    negrita.setBold(true);
    titulo->setFont(negrita);
    filas->addWidget(titulo);
    for (std::size_t i = 0; i < anteriores_.size(); ++i) {
        const AvisoDeCita& aviso = anteriores_[i];
        const QString clave = QStringLiteral("avisar-anterior-%1").arg(i);
        auto* entrada = new QWidget(anterioresCaja_);
        entrada->setObjectName(clave);
        auto* columna = new QVBoxLayout(entrada);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(2);
        QLabel* texto = rotulo(aviso.texto, entrada);
        texto->setObjectName(clave + QStringLiteral("-texto"));
        columna->addWidget(texto);
        QLabel* cuando = notaPequena(lineaDe(aviso), entrada);
        cuando->setObjectName(clave + QStringLiteral("-cuando"));
        columna->addWidget(cuando);
        filas->addWidget(entrada);
    }
}

void Avisar::ponerError(std::optional<QString> error) {
    error_ = std::move(error);
    mostrarError(lineaDeError_, texto_, error_);
}

// Reads enviando_, so it has to be called after each change of that flag. Cancelling is disabled
// too while a send is under way.
void Avisar::pintarBotones() {
    cancelar_->setEnabled(!enviando_);
    enviar_->setEnabled(!enviando_);
    enviar_->setText(enviando_ ? QStringLiteral("Enviando…") : QStringLiteral("Enviar"));
}

QCoro::Task<void> Avisar::enviar() {
    if (enviando_) {
        co_return;
    }
    const QString texto = texto_->toPlainText().trimmed();
    // Counts code points instead of UTF-16 units: a lone emoji can have a QString size of 2 but
    // counts as 1 here, and is refused.
    if (texto.toUcs4().size() < 2) {
        ponerError(QStringLiteral("Escribe el aviso."));
        enfocar();
        co_return;
    }
    enviando_ = true;
    ponerError(std::nullopt);
    pintarBotones();
    const QPointer<Avisar> vivo(this);
    const QString id = citaId_;
    bool enCola = false;
    std::optional<QString> fallo;
    try {
        const bool encolado = co_await agenda_.avisarAlPaciente(id, texto);
        enCola = encolado;
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const std::exception& e) {
        qCWarning(lcUi) << "El aviso al paciente no se envió:" << e.what();
        fallo = QStringLiteral("No se pudo enviar.");
    }
    if (!vivo) {
        co_return;
    }
    if (!fallo) {
        // On success enviando_ stays true and the buttons stay disabled, so nothing can be sent
        // twice while the sheet closes. The listener closes the dialog, so no member is touched
        // after the signal.
        Q_EMIT enviado(enCola);
        co_return;
    }
    // Only a failure gets here. The text is left in the field and the buttons come back, so the
    // user can press again.
    enviando_ = false;
    pintarBotones();
    ponerError(fallo);
}

QCoro::Task<void> avisarAlPaciente(QWidget* contexto, AgendaRemoteDataSource& agenda,
                                   QString citaId, QString paciente) {
    // The widget underneath may go away while the sheet is open, so it is checked again before the
    // message is shown over it.
    const QPointer<QWidget> vivo(contexto);
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Avisar a ") + paciente);
    h.columna->itemAt(0)->widget()->setObjectName(QStringLiteral("avisar-titulo"));
    // The form adds its buttons to the frame as it is built, so it is created before the sheet is
    // made from that frame.
    auto* avisar = new Avisar(agenda, std::move(citaId), h);
    h.columna->addWidget(new DesplazableAMedida(avisar, h.raiz), 1);
    AppSheet* hoja = h.hoja(contexto, QStringLiteral("avisar"), 480);
    QObject::connect(avisar, &Avisar::cancelado, hoja, &QDialog::reject);
    QObject::connect(avisar, &Avisar::enviado, hoja, [hoja, vivo](bool enCola) {
        if (vivo) {
            showAppSnack(
                vivo, enCola
                          ? QStringLiteral("Sin conexión: el aviso se envía al volver la conexión.")
                          : QStringLiteral("Aviso enviado."));
        }
        hoja->accept();
    });
    // Once the sheet is on screen: the keyboard in the field, then the earlier notices.
    QTimer::singleShot(0, avisar, [avisar] {
        avisar->enfocar();
        avisar->cargar();
    });
    // How the sheet ended does not matter here, as the message for a sent notice has already been
    // shown by the handler above.
    const int fin = co_await hoja->abrir();
    Q_UNUSED(fin);
}

/*
 * Shows one month of supervisor commissions and lets the operator mark lines paid or close a past
 * month. cargar() reads the month in periodo_ into mes_ or error_, and mostrar() redraws the page
 * from those fields. SelectorDeMes decides nothing itself: it reports the wanted month, irA()
 * stores it and mostrar() hands it back through poner(). pagar() and cerrar() ask first, then
 * write through escribirYRecargar(), which reads the month again. Months travel as zero-padded
 * "YYYY-MM" strings, so comparing them as text orders them in time. The coroutines hold a QPointer
 * to the page and test it after a wait before touching members.
 */
#include "presentation/screens/supervisores/comisiones_de_supervisores.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "core/utils/numeros.h"
#include "presentation/screens/red/red_partes.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pedir_texto.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// Works on a copy of the font, so a label keeps its own family and size and gains just the weight.
QFont enNegrita(QFont fuente) {
    fuente.setWeight(QFont::DemiBold);
    return fuente;
}

}  // namespace

// The arrows leave mes_ alone and pass the neighbouring month to alCambiar_, so the text changes
// when the owner answers with poner(). The callback is called without a check and must not be
// empty.
SelectorDeMes::SelectorDeMes(std::function<void(QString)> alCambiar, QWidget* parent)
    : QWidget(parent), alCambiar_(std::move(alCambiar)) {
    setObjectName(QStringLiteral("mes"));
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    anterior_ = botonDeIcono(Icono::izquierda, QStringLiteral("Mes anterior"),
                             QStringLiteral("mes-anterior"), this);
    connect(anterior_, &QToolButton::clicked, this, [this] {
        alCambiar_(ComisionesDeSupervisores::mesDe(ComisionesDeSupervisores::mover(mes_, -1)));
    });
    texto_ = textoPlano(QString(), this);
    texto_->setObjectName(QStringLiteral("mes-texto"));
    texto_->setFont(enNegrita(texto_->font()));
    siguiente_ = botonDeIcono(Icono::derecha, QStringLiteral("Mes siguiente"),
                              QStringLiteral("mes-siguiente"), this);
    connect(siguiente_, &QToolButton::clicked, this, [this] {
        alCambiar_(ComisionesDeSupervisores::mesDe(ComisionesDeSupervisores::mover(mes_, 1)));
    });
    fila->addWidget(anterior_);
    fila->addWidget(texto_);
    fila->addWidget(siguiente_);
    fila->addStretch();
}

// Must run before an arrow is pressed, since both arrows count from mes_. The text comparison
// relies on the zero-padded month: "2025-09" < "2025-10" holds, so the next arrow is on in
// September and off once the shown month equals `actual`.
void SelectorDeMes::poner(const QString& mes, const QString& actual) {
    mes_ = mes;
    texto_->setText(mesLegible(mes));
    siguiente_->setEnabled(mes < actual);
}

// The month is padded to two digits, so March 2025 gives "2025-03"; the comparisons with <
// elsewhere depend on that width.
QString ComisionesDeSupervisores::mesDe(const QDate& dia) {
    return QStringLiteral("%1-%2").arg(dia.year()).arg(dia.month(), 2, 10, QLatin1Char('0'));
}

// Counting from day 1 means addMonths() has no day to shorten at the end of a month, and it
// carries the year: "2025-01" with -1 gives 2024-12-01. A missing or unreadable month number reads
// as 0 and is clamped to 1.
QDate ComisionesDeSupervisores::mover(const QString& mes, int meses) {
    const QStringList partes = mes.split(u'-');
    const int anio = partes.value(0).toInt();
    const int numero = partes.value(1).toInt();
    return QDate(anio, std::clamp(numero, 1, 12), 1).addMonths(meses);
}

// The two amounts go in with a single arg() call, which fills %3 and %4 in one pass, so the text
// of one amount is not searched for placeholders. A team line whose supervisor name is absent or
// empty says "su equipo" instead.
QString ComisionesDeSupervisores::textoDeLinea(const LineaDeComision& linea) {
    const QString cuenta = QStringLiteral("%1 empresas, %2 % de %3 = %4")
                               .arg(linea.empresas)
                               .arg(linea.porcentaje)
                               .arg(centavos(linea.baseCents), centavos(linea.montoCents));
    if (linea.directa()) {
        return QStringLiteral("• Directa: ") + cuenta;
    }
    const QString quien = linea.deNombre && !linea.deNombre->isEmpty()
                              ? *linea.deNombre
                              : QStringLiteral("su equipo");
    return QStringLiteral("• Por ") + quien + QStringLiteral(": ") + cuenta;
}

ComisionesDeSupervisores::ComisionesDeSupervisores(SupervisoresAdminRemoteDataSource datos,
                                                   Clock& reloj, QWidget* parent)
    : QWidget(parent), datos_(std::move(datos)), reloj_(reloj) {
    setObjectName(QStringLiteral("supervisores-comisiones"));
    setProperty("rol", QStringLiteral("pagina"));
    // Without this attribute a QWidget subclass does not paint the background its style sheet
    // gives it.
    setAttribute(Qt::WA_StyledBackground);
    // Starts on the previous month: with the clock in January 2025, mesActual() is "2025-01",
    // mover() gives 2024-12-01 and the page opens on "2024-12".
    periodo_ = mesDe(mover(mesActual(), -1));

    auto* columna = new QWidget;
    auto* vertical = new QVBoxLayout(columna);
    vertical->setContentsMargins(0, 0, 0, 0);
    vertical->setSpacing(12);
    selector_ = new SelectorDeMes([this](QString mes) { irA(std::move(mes)); }, columna);
    vertical->addWidget(selector_);
    cargando_ = cargandoCentrado(QStringLiteral("comisiones-cargando"), columna);
    vertical->addWidget(cargando_);
    errorTexto_ = rotulo(QString(), columna, "error");
    errorTexto_->setObjectName(QStringLiteral("comisiones-error"));
    errorTexto_->setAlignment(Qt::AlignHCenter);
    vertical->addWidget(errorTexto_);
    lugar_ = new QVBoxLayout;
    lugar_->setContentsMargins(0, 0, 0, 0);
    vertical->addLayout(lugar_);
    vertical->addStretch();

    desplazable_ = desplazableSinMarco(new ContentContainer(columna), this);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(desplazable_);

    // The widgets must all exist by now, as mostrar() writes to the selector, the loading view,
    // the error and the content slot. It runs first so that the month and the loading view are set
    // before the request starts; the task cargar() returns is dropped and the coroutine carries on
    // by itself.
    mostrar();
    cargar();
}

ComisionesDeSupervisores::~ComisionesDeSupervisores() = default;

// Read from the clock at each call, so a month that ends while the page is open is noticed at the
// next redraw. The conversion to local time decides the edge: 02:00 UTC on 1 April is still March
// five hours to the west.
QString ComisionesDeSupervisores::mesActual() const {
    return mesDe(reloj_.ahora().toLocalTime().date());
}

// Both results are cleared before mostrar(), so the old month's lines do not stand under the new
// month's name while the request runs.
void ComisionesDeSupervisores::irA(QString mes) {
    periodo_ = std::move(mes);
    mes_.reset();
    error_.reset();
    mostrar();
    cargar();
}

// Each load takes a number, and an answer counts just while its number is still the latest. If
// load 2 is pending when the user moves on and load 3 starts, the answer to 2 finds numeroDeCarga_
// at 3 and is dropped, whichever arrives first. mes_ is not cleared here, so a reload after a
// write keeps the present lines on the page until the answer comes.
QCoro::Task<void> ComisionesDeSupervisores::cargar() {
    const QPointer<ComisionesDeSupervisores> vivo(this);
    const int esta = ++numeroDeCarga_;
    const QString periodo = periodo_;
    std::optional<QString> fallo;
    try {
        MesDeComisiones leido = co_await datos_.comisiones(periodo);
        // `vivo` is tested first because numeroDeCarga_ is a member and may not be read once the
        // page is gone.
        if (!vivo || esta != numeroDeCarga_) {
            co_return;
        }
        mes_ = std::move(leido);
        error_.reset();
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const std::exception&) {
        fallo = QStringLiteral("No se pudieron cargar las comisiones de ese mes.");
    }
    // Repeated for the failure path: the handlers fill a local variable and touch no member, so a
    // late failure is discarded here just like a late answer.
    if (!vivo || esta != numeroDeCarga_) {
        co_return;
    }
    if (fallo) {
        error_ = fallo;
    }
    mostrar();
}

// Chooses among three states: loading while there is neither month nor error, the error while
// there is no month, and the content once mes_ is set. contenido() dereferences mes_, hence the
// test before calling it.
void ComisionesDeSupervisores::mostrar() {
    const QString actual = mesActual();
    selector_->poner(periodo_, actual);
    cargando_->setVisible(!mes_ && !error_);
    errorTexto_->setText(error_.value_or(QString()));
    errorTexto_->setVisible(!mes_ && error_);
    pieza_ = reemplazarPieza(lugar_, pieza_, mes_ ? contenido() : nullptr, desplazable_);
}

QWidget* ComisionesDeSupervisores::contenido() {
    auto* pieza = new QWidget;
    pieza->setObjectName(QStringLiteral("comisiones-contenido"));
    auto* columna = new QVBoxLayout(pieza);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);

    QLabel* total = rotulo(QStringLiteral("Total: ") + centavos(mes_->totalCents), pieza);
    total->setObjectName(QStringLiteral("comisiones-total"));
    total->setFont(enNegrita(total->font()));
    columna->addWidget(total);
    // Closing is offered for a month that is over and not yet closed. In April, an open March gets
    // the button, while an open April gets just the note that it still runs.
    const bool pasado = periodo_ < mesActual();
    if (!mes_->cerrado) {
        QLabel* nota = rotulo(pasado ? QStringLiteral("Estimadas: el mes no está cerrado.")
                                     : QStringLiteral("Estimadas: el mes todavía corre."),
                              pieza, "apagado");
        nota->setObjectName(QStringLiteral("comisiones-nota"));
        columna->addWidget(nota);
        if (pasado) {
            auto* cerrarMes =
                new QPushButton(QStringLiteral("Cerrar ") + mesLegible(periodo_), pieza);
            cerrarMes->setObjectName(QStringLiteral("cerrar-mes"));
            cerrarMes->setProperty("variante", QStringLiteral("filled"));
            connect(cerrarMes, &QPushButton::clicked, this, [this] { cerrar(); });
            columna->addWidget(cerrarMes, 0, Qt::AlignLeft);
        }
    }
    if (mes_->lineas.empty()) {
        QLabel* vacio = rotulo(
            QStringLiteral("Ese mes no hay comisiones: ninguna empresa de un supervisor pagó."),
            pieza, "apagado");
        vacio->setObjectName(QStringLiteral("comisiones-vacio"));
        columna->addWidget(vacio);
        return pieza;
    }
    int indiceDeGrupo = 0;
    const auto porSupervisor = [](const LineaDeComision& linea) {
        return linea.supervisorNombre;
    };
    for (const GrupoDeLineas& grupo : agruparLineas(mes_->lineas, porSupervisor)) {
        // Names come from positions, not ids: the second line of the first group is
        // "comision-0-linea-1". They can therefore shift when a reload brings other lines.
        const QString clave = QStringLiteral("comision-%1").arg(indiceDeGrupo++);
        const CuerpoDeTarjeta cuerpo = cuerpoDeGrupo(grupo.clave, grupo, clave);
        QWidget* dentro = cuerpo.dentro;

        int indiceDeLinea = 0;
        for (const LineaDeComision* linea : grupo.lineas) {
            const QString claveDeLinea = clave + QStringLiteral("-linea-%1").arg(indiceDeLinea++);
            auto* fila = new QHBoxLayout;
            fila->setSpacing(12);
            QLabel* texto = rotulo(textoDeLinea(*linea), dentro);
            texto->setObjectName(claveDeLinea);
            fila->addWidget(texto, 1);
            // Paying needs the line's id, so a pending line without one gets no button. A line in
            // a state other than these two shows its text alone.
            if (linea->estado == u"pendiente" && linea->id) {
                auto* pagarla = new QPushButton(QStringLiteral("Pagar"), dentro);
                pagarla->setObjectName(claveDeLinea + QStringLiteral("-pagar"));
                pagarla->setProperty("variante", QStringLiteral("text"));
                // The slot keeps its own copy of the line, because the loop's pointer is of no use
                // once a reload replaces the data it was built from.
                connect(pagarla, &QPushButton::clicked, this,
                        [this, copia = *linea] { pagar(copia); });
                fila->addWidget(pagarla, 0, Qt::AlignTop);
            } else if (linea->estado == u"pagada") {
                QLabel* pagada = textoPlano(QStringLiteral("Pagada"), dentro);
                pagada->setObjectName(claveDeLinea + QStringLiteral("-pagada"));
                pagada->setProperty("rol", QStringLiteral("bien"));
                fila->addWidget(pagada, 0, Qt::AlignTop);
            }
            cuerpo.columna->addLayout(fila);
        }
        columna->addWidget(cuerpo.tarjeta(clave, pieza));
    }
    return pieza;
}

// The line is taken by value so that it stays in the coroutine while the question is open. No
// answer from pedirTexto() means the payment is called off; an empty answer means going ahead
// without a reference, and is sent as nullopt.
QCoro::Task<void> ComisionesDeSupervisores::pagar(LineaDeComision linea) {
    const QPointer<ComisionesDeSupervisores> vivo(this);
    const QString titulo = QStringLiteral("Pagar ") + centavos(linea.montoCents) +
                           QStringLiteral(" a ") + linea.supervisorNombre;
    const std::optional<QString> referencia =
        co_await pedirTexto(this, QStringLiteral("Marcar pagada"),
                            QStringLiteral("Referencia de la transferencia (opcional)"), titulo,
                            OpcionesDePedirTexto{.campo = QStringLiteral("pagar-referencia")});
    if (!vivo || !referencia) {
        co_return;
    }
    const std::optional<QString> enviada =
        referencia->isEmpty() ? std::nullopt : std::optional(*referencia);
    const std::function<QCoro::Task<void>()> pago = [this, id = linea.id.value_or(QString()),
                                                     enviada] {
        return datos_.pagarComision(id, enviada);
    };
    co_await escribirYRecargar(pago);
}

// The request is held by value, so the callable lives as long as the write. When the API refuses,
// the message is shown and the month is not read again; after a success, cargar() reads whatever
// month periodo_ holds by then.
QCoro::Task<void> ComisionesDeSupervisores::escribirYRecargar(
    std::function<QCoro::Task<void>()> peticion) {
    const QPointer<ComisionesDeSupervisores> vivo(this);
    try {
        co_await peticion();
    } catch (const ApiException& e) {
        if (vivo) {
            showAppSnack(this, e.message(), true);
        }
        co_return;
    }
    if (vivo) {
        co_await cargar();
    }
}

// The month is copied before the question opens, so the one named in the title is the one sent,
// even if periodo_ changes meanwhile. Anything but Accepted leaves it open.
QCoro::Task<void> ComisionesDeSupervisores::cerrar() {
    const QPointer<ComisionesDeSupervisores> vivo(this);
    const QString periodo = periodo_;
    HojaDeDialogo h =
        hojaDeDialogo(QStringLiteral("¿Cerrar ") + mesLegible(periodo) + QStringLiteral("?"));
    QLabel* texto = rotulo(QStringLiteral("Se calculan las comisiones con los pagos apuntados y "
                                          "quedan fijas. Después no se pueden apuntar ni anular "
                                          "pagos de este mes."),
                           h.raiz);
    texto->setObjectName(QStringLiteral("cerrar-texto"));
    h.columna->addWidget(texto);
    QPushButton* no =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("cerrar-cancelar"), "text");
    QPushButton* si =
        h.boton(QStringLiteral("Cerrar el mes"), QStringLiteral("cerrar-confirmar"), "filled");
    AppSheet* hoja = h.hoja(this, QStringLiteral("cerrar-hoja"));
    connect(no, &QPushButton::clicked, hoja, &QDialog::reject);
    connect(si, &QPushButton::clicked, hoja, &QDialog::accept);
    const int fin = co_await hoja->abrir();
    if (!vivo || fin != QDialog::Accepted) {
        co_return;
    }
    const std::function<QCoro::Task<void>()> cierre = [this, periodo] {
        return datos_.cerrarMes(periodo);
    };
    co_await escribirYRecargar(cierre);
}

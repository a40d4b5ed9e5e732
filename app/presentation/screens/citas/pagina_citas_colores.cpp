// The booking page tab's card of the colours and the saved themes.
#include "presentation/screens/citas/pagina_citas_tab.h"

#include "core/errors/error_de_formato.h"
#include "core/theme/app_theme.h"
#include "core/theme/colores.h"
#include "presentation/screens/citas/pagina_citas_tab_partes.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/elegir_color.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/muestra_de_color.h"
#include "presentation/widgets/nombre_del_tema.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Limits the user's saved themes only; the built-in ones do not count. The message in
// guardarComoTema spells out the 12, so both have to change together.
constexpr int kMaximoDeTemas = 12;

}  // namespace

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. The order here is the order of the chips, and the names also end up in the chips' object
// names, so renaming a theme changes its key too.
const std::vector<TemaDeLaPagina>& PaginaCitasTab::temasIncluidos() {
    static const std::vector<TemaDeLaPagina> temas = {
        {{QStringLiteral("#1D5FA8"), QStringLiteral("#F2B33D"), QStringLiteral("#F3F6FB")},
         QStringLiteral("Mar")},
        {{QStringLiteral("#8E2F62"), QStringLiteral("#E8A23B"), QStringLiteral("#FBF5F8")},
         QStringLiteral("Vino")},
        {{QStringLiteral("#5B4BB7"), QStringLiteral("#F49A8C"), QStringLiteral("#F6F4FC")},
         QStringLiteral("Lavanda")},
        {{QStringLiteral("#334155"), QStringLiteral("#14B8A6"), QStringLiteral("#F5F6F8")},
         QStringLiteral("Grafito")},
    };
    return temas;
}

QWidget* PaginaCitasTab::seccionColores() {
    auto* caja = new QWidget;
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    // Only the place is made here, above the save button; nothing is put in it by this method.
    lugarDeTemas_ = new QVBoxLayout;
    lugarDeTemas_->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(lugarDeTemas_);
    auto* comoTema = new QPushButton(icono(Icono::marcador, AppTheme::of(this).primary),
                                     QStringLiteral("Guardar estos colores como tema"), caja);
    comoTema->setObjectName(QStringLiteral("pagina-tema-guardar"));
    comoTema->setProperty("variante", QStringLiteral("text"));
    connect(comoTema, &QPushButton::clicked, this, [this] { guardarComoTema(); });
    auto* filaDelBoton = new QHBoxLayout;
    filaDelBoton->addWidget(comoTema);
    filaDelBoton->addStretch();
    columna->addLayout(filaDelBoton);
    // One index ties together the text field, its key and label, and the swatch, so colores_,
    // clavesDeColor() and muestras_ must keep the same order. The fields must exist before this
    // method runs, because the swatch is built on one and the row takes it in.
    for (std::size_t i = 0; i < colores_.size(); ++i) {
        auto* fila = new QHBoxLayout;
        fila->setSpacing(12);
        auto* muestra = new MuestraDeColor(colores_[i], false, caja);
        const QString clave = QString::fromLatin1(clavesDeColor()[i].first);
        muestra->setObjectName(QStringLiteral("pagina-muestra-") + clave);
        ponerAyuda(muestra, QStringLiteral("Elegir en la paleta"));
        muestra->setAccessibleName(QStringLiteral("Elegir en la paleta"));
        // i is captured by value, as the loop variable is gone by the time of a click.
        connect(muestra, &QAbstractButton::clicked, this, [this, i] { elegirColor(int(i)); });
        muestras_[i] = muestra;
        fila->addWidget(muestra);
        fila->addWidget(rotulo(QString::fromUtf8(clavesDeColor()[i].second), caja), 1);
        fila->addWidget(colores_[i]);
        colores_[i]->show();
        columna->addLayout(fila);
    }
    return caja;
}

// Builds a new row of chips from the current state: the design's own colours, then the built-in
// themes, then the saved ones. The row has no parent, so the caller has to place it or delete it.
QWidget* PaginaCitasTab::temasEnChips() {
    auto* fila = new FilaQueSeParte(nullptr, 8);
    fila->setObjectName(QStringLiteral("pagina-temas"));
    const ColoresPagina delDisenoActual = delDiseno(cargados_, diseno_);
    QPushButton* propios = chipDeTema(QStringLiteral("Los del diseño"), delDisenoActual.principal,
                                      QStringLiteral("pagina-tema-diseno"), fila);
    propios->setCheckable(true);
    // propios_ false means the colours are the design's, which is when this chip shows as checked.
    propios->setChecked(!propios_);
    // Works the colours out again on the click instead of capturing those computed above, so it
    // follows cargados_ and diseno_ as they are at that moment.
    connect(propios, &QPushButton::clicked, this, [this] {
        propios_ = false;
        ponerColores(delDiseno(cargados_, diseno_));
        refrescar();
    });
    fila->agregar(propios);
    for (const TemaDeLaPagina& tema : temasIncluidos()) {
        QPushButton* chip = chipDeTema(tema.nombre, tema.colores.principal,
                                       QStringLiteral("pagina-tema-") + tema.nombre, fila);
        const ColoresPagina colores = tema.colores;
        connect(chip, &QPushButton::clicked, this, [this, colores] { ponerTema(colores); });
        fila->agregar(chip);
    }
    for (std::size_t i = 0; i < temas_.size(); ++i) {
        // A copy, and the handlers capture copies in turn: guardarTemas replaces temas_ when a
        // save succeeds, which would leave a reference dangling.
        const TemaDeLaPagina tema = temas_[i];
        auto* pieza = new QWidget(fila);
        pieza->setObjectName(QStringLiteral("pagina-tema-propio-") + QString::number(i));
        auto* dentro = new QHBoxLayout(pieza);
        dentro->setContentsMargins(0, 0, 0, 0);
        dentro->setSpacing(0);
        QPushButton* chip = chipDeTema(tema.nombre, tema.colores.principal,
                                       QStringLiteral("pagina-tema-propio"), pieza);
        connect(chip, &QPushButton::clicked, this,
                [this, colores = tema.colores] { ponerTema(colores); });
        dentro->addWidget(chip);
        QToolButton* quitar = botonDeIcono(Icono::cerrar, QStringLiteral("Quitar este tema"),
                                           QStringLiteral("pagina-tema-quitar"), pieza);
        quitar->setIconSize(QSize(16, 16));
        // Removes by name and not by position, filtering temas_ as it is at the click. With
        // "Playa" and "Bosque" saved, removing "Playa" sends a list holding just "Bosque". This
        // relies on names being unique, which guardarComoTema keeps by comparing them without
        // regard to case. temas_ itself changes only once the save is answered.
        connect(quitar, &QToolButton::clicked, this, [this, nombre = tema.nombre] {
            std::vector<TemaDeLaPagina> lista;
            std::copy_if(temas_.begin(), temas_.end(), std::back_inserter(lista),
                         [&](const TemaDeLaPagina& t) { return t.nombre != nombre; });
            guardarTemas(std::move(lista),
                         QStringLiteral("Tema «") + nombre + QStringLiteral("» quitado."));
        });
        dentro->addWidget(quitar);
        fila->agregar(pieza);
    }
    return fila;
}

void PaginaCitasTab::ponerTema(const ColoresPagina& colores) {
    // Marks the colours as no longer the design's, so a row of chips built from now on leaves the
    // design's chip unchecked.
    propios_ = true;
    ponerColores(colores);
    refrescar();
}

// Colours and themes.

QCoro::Task<void> PaginaCitasTab::elegirColor(int indice) {
    const QPointer<PaginaCitasTab> vivo(this);
    const QString etiqueta = QString::fromUtf8(clavesDeColor()[std::size_t(indice)].second);
    // Cuts the label before its bracketed part: "Fondo (página)" would give "Fondo". Without a
    // bracket indexOf returns -1, and left(-1) keeps the whole label.
    const QString titulo = etiqueta.left(etiqueta.indexOf(QStringLiteral(" (")));
    const QString inicial = colores_[std::size_t(indice)]->text();
    QWidget* sobre = this;
    // The leading :: reaches the free function; without it the name would resolve to this method,
    // which takes an index.
    const std::optional<QString> elegido = co_await ::elegirColor(sobre, inicial, titulo);
    // A cancelled palette leaves the field, propios_ and the rest as they were.
    if (!vivo || !elegido) {
        co_return;
    }
    colores_[std::size_t(indice)]->setText(*elegido);
    propios_ = true;
    refrescar();
}

QCoro::Task<void> PaginaCitasTab::guardarComoTema() {
    const QPointer<PaginaCitasTab> vivo(this);
    // The colours are read before the name is asked for, so the theme holds what the fields had
    // when the button was pressed. Colours that cannot be read end here, before any dialog opens.
    const std::optional<ColoresPagina> escritos = coloresEscritos();
    if (!escritos) {
        showAppSnack(this, kRevisaLosColores, true);
        co_return;
    }
    QWidget* sobre = this;
    const std::optional<QString> nombre = co_await NombreDelTema::pedir(sobre);
    if (!vivo || !nombre) {
        co_return;
    }
    // Names are compared in lower case, so saving "PLAYA" over "Playa" updates that theme instead
    // of adding a second one.
    const QString enMinusculas = nombre->toLower();
    const bool existe = std::any_of(temas_.begin(), temas_.end(), [&](const TemaDeLaPagina& t) {
        return t.nombre.toLower() == enMinusculas;
    });
    // The limit applies to new names only: with 12 saved, an existing theme can still be updated,
    // but a thirteenth is refused.
    if (!existe && int(temas_.size()) >= kMaximoDeTemas) {
        showAppSnack(this, QStringLiteral("Como mucho 12 temas tuyos: quita alguno."), true);
        co_return;
    }
    std::vector<TemaDeLaPagina> lista;
    for (const TemaDeLaPagina& t : temas_) {
        // An updated theme keeps its place in the list and takes the new spelling of the name
        // along with the new colours.
        lista.push_back(t.nombre.toLower() == enMinusculas ? TemaDeLaPagina{*escritos, *nombre}
                                                           : t);
    }
    if (!existe) {
        lista.push_back({*escritos, *nombre});
    }
    const QString mensaje =
        QStringLiteral("Tema «") + *nombre +
        (existe ? QStringLiteral("» actualizado.") : QStringLiteral("» guardado."));
    co_await guardarTemas(std::move(lista), mensaje);
}

// Sends the complete list, so a theme left out of it is thereby removed; adding, updating and
// removing all come through here. The parameters are taken by value because the coroutine outlives
// its call when the caller does not wait, as with the remove button, and references could dangle.
QCoro::Task<void> PaginaCitasTab::guardarTemas(std::vector<TemaDeLaPagina> lista, QString mensaje) {
    const QPointer<PaginaCitasTab> vivo(this);
    Json temas = Json::array();
    for (const TemaDeLaPagina& t : lista) {
        Json tema = Json::object();
        tema["nombre"] = t.nombre.toStdString();
        tema["colores"] = t.colores.toJson();
        temas.push_back(std::move(tema));
    }
    Json body = {{"temas", std::move(temas)}};
    std::optional<QString> error;
    try {
        const AjustesPaginaCitas ajustes = co_await fuente_.guardar(std::move(body));
        if (!vivo) {
            co_return;
        }
        // Takes the themes from the answer and not from lista, so the tab holds what the server
        // returned. If the save fails this is not reached and temas_ keeps its earlier contents.
        temas_ = ajustes.temas;
        ponerCargados(ajustes);
        showAppSnack(this, mensaje);
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const ErrorDeFormato&) {
        error = kNoSeLeyeronLosAjustes;
    }
    // Both kinds of failure meet here, so one check that the tab still exists covers them before
    // the message is shown on it.
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}

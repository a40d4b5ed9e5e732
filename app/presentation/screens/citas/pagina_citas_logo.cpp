// The booking page tab's card of the logo.
#include "presentation/screens/citas/pagina_citas_tab.h"

#include "core/errors/error_de_formato.h"
#include "core/network/imagen_de_red.h"
#include "core/theme/app_theme.h"
#include "presentation/screens/citas/pagina_citas_tab_partes.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pedir_archivo.h"
#include "presentation/widgets/retirar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

#include <utility>

namespace {

// The logo as the server keeps it is at most 2 MB; a little room over that.
constexpr qint64 kLimiteDelLogo = 3 * 1024 * 1024;
}  // namespace

// Gives the full address of the saved logo, or nothing if there is no logo or the address fails
// the checks below. traerLogo() downloads from it, and ponerVista() takes its presence to mean
// that the page has a logo.
std::optional<QUrl> PaginaCitasTab::direccionDelLogo() const {
    if (!cargados_ || !cargados_->logo) {
        return std::nullopt;
    }
    // Appended as the server means it, and kept only while it stays on the server: a path such
    // as "@otro.host/x.png" must not lead the picture elsewhere.
    const QUrl base(servicios_.apiBaseUrl);
    // Strict mode makes a malformed address invalid instead of repairing it. If the base ends at
    // its host, the "@otro.host/x.png" above turns that host into user info and otro.host into the
    // host, which the userInfo() test below refuses.
    const QUrl url(servicios_.apiBaseUrl + *cargados_->logo, QUrl::StrictMode);
    if (!url.isValid() || base.host().isEmpty() || !mismoOrigen(url, base) ||
        !url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

// The logo argument is a token: ponerCargados() puts the same value in logoTraido_ before calling,
// and the comparison after the download tells whether this request is still the latest.
QCoro::Task<void> PaginaCitasTab::traerLogo(QString logo) {
    const QPointer<PaginaCitasTab> vivo(this);
    const std::optional<QUrl> direccion = direccionDelLogo();
    if (!direccion) {
        co_return;
    }
    const QUrl url = *direccion;
    QNetworkAccessManager& red = *red_;
    const QImage imagen = co_await traerImagen(red, url, kLimiteDelLogo);
    // If newer settings named another logo meanwhile, this late picture is dropped instead of
    // covering the new one.
    if (!vivo || logoTraido_ != logo) {
        co_return;
    }
    imagenDelLogo_ = imagen;
    if (logo_) {
        // The parameter hides the method of the same name, hence this->logo().
        logo_ = reemplazarPieza(lugarDeLogo_, logo_, this->logo());
    }
    refrescar();
}

// Draws the whole row from cargados_, imagenDelLogo_ and subiendo_. Code that changes one of these
// replaces the piece with a new one instead of editing its widgets.
QWidget* PaginaCitasTab::logo() {
    auto* caja = new QWidget;
    auto* fila = new QHBoxLayout(caja);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(14);
    // True as soon as a logo is saved, even if its picture has not arrived. The frame then shows
    // the placeholder icon while the buttons already read "Cambiar" and "Quitar".
    const bool conLogo = cargados_ && cargados_->logo;
    auto* marco = new QLabel(caja);
    marco->setObjectName(QStringLiteral("pagina-citas-logo"));
    marco->setFixedSize(72, 72);
    marco->setAlignment(Qt::AlignCenter);
    const AppTheme& tema = AppTheme::of(this);
    // 144 pixels at a ratio of 2 make 72 units, the size of the frame, so the picture stays sharp
    // on dense screens. The coordinates below are in those units.
    QPixmap lienzo(144, 144);
    lienzo.setDevicePixelRatio(2);
    lienzo.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished before the pixmap is handed
        // to the label.
        QPainter p(&lienzo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The half unit centres the 1-unit border on whole units: the left edge covers 0 to 1 and
        // the right one 71 to 72, so nothing is cut off.
        const QRectF caja72(0.5, 0.5, 71, 71);
        p.setPen(QPen(tema.line, 1));
        p.setBrush(tema.surface);
        p.drawRoundedRect(caja72, 12, 12);
        if (!imagenDelLogo_.isNull()) {
            // Fits the logo into 60 by 60 and keeps its shape. One of 200 by 100 becomes 60 by 30
            // and is drawn at 6, 21; one of 30 by 30 is enlarged to 60 by 60.
            const QSize medida = imagenDelLogo_.size().scaled(QSize(60, 60), Qt::KeepAspectRatio);
            const QRectF donde((72 - medida.width()) / 2.0, (72 - medida.height()) / 2.0,
                               medida.width(), medida.height());
            p.drawImage(donde, imagenDelLogo_);
        } else {
            pintarIcono(p, Icono::imagen, QRectF(22, 22, 28, 28), tema.onSurfaceVariant);
        }
    }
    marco->setPixmap(lienzo);
    fila->addWidget(marco);
    auto* subir = new QPushButton(
        icono(Icono::nubeSubida, tema.primary),
        conLogo ? QStringLiteral("Cambiar") : QStringLiteral("Subir logo (PNG)"), caja);
    subir->setObjectName(QStringLiteral("pagina-citas-subir-logo"));
    subir->setProperty("variante", QStringLiteral("outlined"));
    subir->setEnabled(!subiendo_);
    QProgressBar* giro = giroEnBoton(subir, QSize(16, 4));
    giro->setVisible(subiendo_);
    if (subiendo_) {
        subir->setIcon(QIcon());
    }
    connect(subir, &QPushButton::clicked, this, [this] { subirLogo(); });
    fila->addWidget(subir);
    if (conLogo) {
        auto* quitar = new QPushButton(QStringLiteral("Quitar"), caja);
        quitar->setObjectName(QStringLiteral("pagina-citas-quitar-logo"));
        quitar->setProperty("variante", QStringLiteral("text"));
        connect(quitar, &QPushButton::clicked, this, [this] { quitarLogo(); });
        fila->addWidget(quitar);
    }
    fila->addStretch(1);
    return caja;
}

QCoro::Task<void> PaginaCitasTab::subirLogo() {
    const QPointer<PaginaCitasTab> vivo(this);
    if (!servicios_.selector) {
        co_return;
    }
    const QStringList extensiones{QStringLiteral("png")};
    const std::optional<ArchivoElegido> archivo =
        co_await pedirArchivo(this, *servicios_.selector, extensiones);
    // The tab may have closed while the file was being picked, and no file means that nothing was
    // chosen.
    if (!vivo || !archivo) {
        co_return;
    }
    // Set before the row is rebuilt, since logo() reads it to disable the button and show the
    // progress bar.
    subiendo_ = true;
    logo_ = reemplazarPieza(lugarDeLogo_, logo_, logo());
    const std::optional<QByteArray> bytes = archivo->bytes;
    const std::optional<QString> error = co_await cambiarElLogo(bytes);
    if (!vivo) {
        co_return;
    }
    if (error) {
        showAppSnack(this, *error, true);
    }
    // Cleared after success and failure alike. On success ponerCargados() rebuilt the row while
    // the flag was still set, so this second rebuild is what gives the button back.
    subiendo_ = false;
    logo_ = reemplazarPieza(lugarDeLogo_, logo_, logo());
}

QCoro::Task<void> PaginaCitasTab::quitarLogo() {
    const QPointer<PaginaCitasTab> vivo(this);
    const std::optional<QByteArray> ninguno;
    const std::optional<QString> error = co_await cambiarElLogo(ninguno);
    // Success needs nothing more here, because cambiarElLogo() has already redrawn the row through
    // ponerCargados().
    if (vivo && error) {
        showAppSnack(this, *error, true);
    }
}

// Uploads when there are bytes and removes the logo when there are none. The result is the text of
// an error, or nothing. Nothing also comes back when the tab has gone, so callers test their own
// pointer before they touch members.
QCoro::Task<std::optional<QString>> PaginaCitasTab::cambiarElLogo(std::optional<QByteArray> nuevo) {
    const QPointer<PaginaCitasTab> vivo(this);
    std::optional<QString> error;
    try {
        if (nuevo) {
            QByteArray bytes = *nuevo;
            co_await fuente_.subirLogo(std::move(bytes));
        } else {
            co_await fuente_.quitarLogo();
        }
        // The settings are read again to learn the logo's new path. An error here is reported even
        // though the logo itself was already changed.
        const AjustesPaginaCitas ajustes = co_await fuente_.ajustes();
        if (!vivo) {
            co_return std::nullopt;
        }
        // ponerCargados() rather than poner(), so that unsaved edits in the fields, colours and
        // rules survive a change of logo.
        ponerCargados(ajustes);
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const ErrorDeFormato&) {
        error = kNoSeLeyeronLosAjustes;
    }
    co_return error;
}

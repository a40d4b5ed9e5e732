/*
 * Signs prescriptions and certificates with the electronic signature kept on this device, and
 * builds the block that shows a document's signature state. firmarYContarlo runs a whole signing
 * for an editor: firmarConLaDeEsteAparato checks the certificate and its holder, asks for
 * confirmation, signs and uploads, and the outcome becomes a single message. Its steps come from
 * the caller as callbacks in PasosDeFirma, so the order is fixed here while the network and the
 * dialogs stay outside. The result has three shapes: a FirmaHecha when it went up or was queued,
 * an empty optional when the user backed out, and an exception when it failed. BloqueDeFirma signs
 * nothing itself; its buttons call the actions it was given.
 */
#include "presentation/screens/historia/firmar_aqui.h"

#include "core/errors/api_exception.h"
#include "core/firma/certificado.h"
#include "core/firma/pdf_incremental.h"
#include "core/huella/pin_del_aparato.h"
#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "data/datasources/historia_remote_datasource.h"
#include "presentation/providers/candado_provider.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pin_dialogos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

// The helpers' names are unique in the unity batch.
namespace firmar_aqui_detalle {

// What tells the prescription's block from the certificate's.
struct TextosDelBloque {
    // Start of the object names the block builds, such as "receta-firma" or
    // "certificado-firma-aviso-0".
    const char* prefijo;
    // Must end in " el " (four characters): the block cuts exactly those off when there is no
    // date.
    QString anulado;
    // Begins with its own full stop, because it is glued straight after the date or the reason.
    QString finAnulado;
    QString ayudaAqui;
    QString ayudaAMano;
    QString subirFirmaEc;
    QString verFirmado;
    QString firmadoPor;
    QString validez;
    QString copiaAMano;
    QString claveDescargar;
    QString claveOriginal;
    QString claveFirmarAqui;
    QString claveSubirFirmaEc;
    QString claveSubirAMano;
    QString claveVerFirmado;
};

// Both sets are static, built once, and handed out by reference, so the caller may keep the
// reference. Grammatical gender is the reason for whole sentences instead of a shared template:
// "Fírmala" for the prescription, "Fírmalo" for the certificate.
const TextosDelBloque& textosDelBloque(DocumentoFirmado tipo) {
    static const TextosDelBloque receta{
        "receta",
        QStringLiteral("ANULADA el "),
        QStringLiteral(". Su PDF sale con el sello de ANULADA."),
        QStringLiteral("Fírmala con tu firma electrónica de este aparato, o descárgala para "
                       "firmarla a mano o con FirmaEC y sube la firmada. Es opcional."),
        QStringLiteral("Descárgala para firmarla a mano o con FirmaEC. Si quieres, sube la "
                       "firmada: queda guardada con la historia. Es opcional."),
        QStringLiteral("Subir firmada con FirmaEC"),
        QStringLiteral("Ver la firmada"),
        QStringLiteral("Firmada electrónicamente por "),
        QStringLiteral(". La validez oficial del certificado se comprueba en FirmaEC → Validar "
                       "documento."),
        QStringLiteral("Copia de la receta firmada a mano"),
        QStringLiteral("receta-descargar"),
        QStringLiteral("receta-descargar-original"),
        QStringLiteral("receta-firmar-aqui"),
        QStringLiteral("receta-subir-firmaec"),
        QStringLiteral("receta-subir-mano"),
        QStringLiteral("receta-ver-firmada"),
    };
    static const TextosDelBloque certificado{
        "certificado",
        QStringLiteral("ANULADO el "),
        QStringLiteral(". Su PDF sale con el sello de ANULADO."),
        QStringLiteral("Fírmalo con tu firma electrónica de este aparato, o descárgalo para "
                       "firmarlo a mano o con FirmaEC y sube el firmado. Es opcional."),
        QStringLiteral("Descárgalo para imprimirlo y firmarlo a mano, o con FirmaEC. Si quieres, "
                       "sube el firmado: queda guardado con la historia. Es opcional."),
        QStringLiteral("Subir firmado con FirmaEC"),
        QStringLiteral("Ver el firmado"),
        QStringLiteral("Firmado electrónicamente por "),
        QStringLiteral(". La validez oficial se comprueba en FirmaEC → Validar documento."),
        QStringLiteral("Copia del firmado a mano"),
        QStringLiteral("certificado-descargar"),
        QStringLiteral("certificado-descargar-original"),
        QStringLiteral("certificado-firmar-aqui"),
        QStringLiteral("certificado-subir-firmaec"),
        QStringLiteral("certificado-subir-mano"),
        QStringLiteral("certificado-ver-firmado"),
    };
    // Whatever is not a prescription gets the certificate's wording, so a new DocumentoFirmado
    // value would silently read as a certificate.
    return tipo == DocumentoFirmado::receta ? receta : certificado;
}

// The certificate checks every signing runs first: nothing is asked of an unusable one.
CertificadoFirma certificadoUsable(const FirmaGuardada& guardada, const QDateTime& ahora) {
    // The first entry of the chain is taken as the signer's own certificate. value(0) gives a
    // default-constructed entry when the chain is empty, where first() would be out of range, so
    // an empty chain reaches leer like any other unreadable content.
    const CertificadoFirma certificado = CertificadoFirma::leer(guardada.cadena.value(0));
    if (std::optional<QString> motivo = motivoParaNoCargar(certificado, ahora)) {
        throw FirmaNoCargada(*motivo);
    }
    return certificado;
}

// The server wants the warnings confirmed: their lines, or none for any other failure.
std::optional<QStringList> avisosPorConfirmar(const ApiException& fallo) {
    // Both conditions are needed: a 409 without "confirmar" = "requerido" is an ordinary conflict,
    // and the empty result makes the caller rethrow it.
    if (fallo.statusCode() != 409 ||
        fallo.errors().value(u"confirmar") != QStringLiteral("requerido")) {
        return std::nullopt;
    }
    // The warnings arrive as one text with a line each: "a\nb" gives two entries. If "avisos" is
    // missing, the split of an empty text still gives a list with one empty line, so the user is
    // asked to confirm all the same.
    return fallo.errors().value(u"avisos").value_or(QString()).split(QLatin1Char('\n'));
}

// Tolerant on purpose of form: a null answer, a missing "enCola" or one that is not a boolean
// counts as not queued, and the signing is then reported as uploaded. The type check comes before
// get, which throws on a value of another type.
bool quedoEnCola(const Json& respuesta) {
    if (!respuesta.is_object()) {
        return false;
    }
    const auto it = respuesta.find("enCola");
    return it != respuesta.end() && it->is_boolean() && it->get<bool>();
}

void avisarDeFirma(QWidget* contexto, const QString& texto) {
    showAppSnack(contexto, texto, true);
}

QPushButton* botonDeFirma(const QString& texto, const char* variante, const QString& clave,
                          Icono glifo, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    auto* boton = new QPushButton(textoDeBoton(texto), parent);
    boton->setObjectName(clave);
    boton->setProperty("variante", QString::fromLatin1(variante));
    // The icon is painted in a fixed colour when the button is made, so it has to match the
    // variant: onPrimary over a filled button, primary on the others.
    const bool lleno = qstrcmp(variante, "filled") == 0;
    boton->setIcon(icono(glifo, lleno ? tema.onPrimary : tema.primary));
    return boton;
}

QLabel* lineaPequena(const QString& texto, QWidget* parent, const char* rol = nullptr) {
    QLabel* label = rotulo(texto, parent, rol);
    label->setFont(AppTheme::of(parent).textStyle(TextStyle::bodySmall, label->font()));
    return label;
}

}  // namespace firmar_aqui_detalle

using namespace firmar_aqui_detalle;

QString textoDe(FirmaHecha hecha) {
    switch (hecha) {
        case FirmaHecha::subida:
            return QStringLiteral("FirmaHecha.subida");
        case FirmaHecha::enCola:
            return QStringLiteral("FirmaHecha.enCola");
    }
    // Reached only by a value outside the enum; with no default in the switch, the compiler can
    // warn when a new FirmaHecha is left out.
    return {};
}

// Finds the signature stored for the current account. Having none is a normal answer here, so
// failures end in an empty optional and never reach the caller. historia and preferencias are not
// copied and must outlive the task.
QCoro::Task<std::optional<FirmaGuardada>> firmaDeEsteAparato(HistoriaRemoteDataSource& historia,
                                                             QSettings* preferencias,
                                                             std::optional<QString> respaldo) {
    std::optional<QString> cuenta;
    try {
        const std::optional<QString> propia = co_await historia.cuentaPropia();
        cuenta = propia;
    } catch (...) {
        // A failed lookup is not the end: with the account empty, respaldo is tried next, just as
        // when the server answers with no account or an empty one.
        cuenta.reset();
    }
    if (!cuenta || cuenta->isEmpty()) {
        cuenta = respaldo;
    }
    if (!cuenta || cuenta->isEmpty() || !preferencias) {
        co_return std::nullopt;
    }
    try {
        std::optional<FirmaGuardada> guardada = FirmaGuardada::de(*preferencias, *cuenta);
        co_return guardada;
    } catch (...) {
        // A stored signature that cannot be read is treated as not having one.
        co_return std::nullopt;
    }
}

// Makes the user prove who they are before the stored signature is used: by fingerprint if the
// signature was saved that way and the lock offers it now, otherwise by PIN. True means proven;
// cancelling, a lost PIN and a closed screen all give false, so the caller cannot tell them apart.
// paraCambiar changes the wording and nothing else.
QCoro::Task<bool> confirmarQuienFirma(QWidget* contexto, CandadoProvider* candado,
                                      FirmaGuardada guardada, QString queSeFirma,
                                      bool paraCambiar) {
    if (!candado || !contexto) {
        co_return false;
    }
    // The widget or the provider may be destroyed while a dialog is open, so these are checked
    // after the waits before the raw pointers are used again.
    const QPointer<QWidget> vivo(contexto);
    const QPointer<CandadoProvider> candadoVivo(candado);
    if (guardada.proteccion == ProteccionDeFirma::huella && candado->disponible()) {
        const QString motivo = paraCambiar ? QStringLiteral("Confirma que eres tú")
                                           : QStringLiteral("Firmar ") + queSeFirma;
        const bool bien = co_await candado->comprobarHuellaPara(motivo);
        // A correct fingerprint still counts as false if the screen went away meanwhile. There is
        // no fall back to the PIN after a failed fingerprint.
        co_return bien&& vivo;
    }

    const std::optional<QString> marca = co_await candado->marcaDeMiPin();
    if (!vivo || !candadoVivo) {
        co_return false;
    }
    if (!marca) {
        avisarDeFirma(contexto, QStringLiteral("Tu PIN para firmar se borró. Vuelve a cargar tu "
                                               "firma en Mi perfil para elegir otro."));
        co_return false;
    }
    // The signature keeps the mark of the PIN it was loaded with. If the PIN was changed since,
    // knowing the new one is not enough: the signature has to be loaded again, which ties it to
    // the current PIN.
    if (marca != guardada.marcaDelPin) {
        avisarDeFirma(contexto, QStringLiteral("Tu PIN cambió desde que cargaste la firma. Vuelve "
                                               "a cargarla en Mi perfil para firmar con él."));
        co_return false;
    }

    const QString titulo =
        paraCambiar ? QStringLiteral("Tu PIN actual") : QStringLiteral("Tu PIN para firmar");
    const QString boton = paraCambiar ? QStringLiteral("Confirmar") : QStringLiteral("Firmar");
    std::optional<QString> error;
    // Only a wrong PIN goes round again, and pedirPin then shows the error left by the previous
    // attempt. The number of tries is not counted here: comprobarMiPin reports how many remain, or
    // that the PIN has been erased.
    while (true) {
        const std::optional<QString> pin = co_await pedirPin(contexto, titulo, boton, error);
        if (!vivo || !candadoVivo || !pin) {
            co_return false;
        }
        const QString escrito = *pin;
        const ResultadoPin resultado = co_await candado->comprobarMiPin(escrito);
        if (!vivo) {
            co_return false;
        }
        switch (resultado.tipo) {
            case TipoDePin::ok:
                co_return true;
            case TipoDePin::equivocado:
                error = mensajeDePinEquivocado(resultado.intentosRestantes);
                // Leaves the switch, not the loop, so the dialog opens again.
                break;
            case TipoDePin::borrado:
                avisarDeFirma(contexto,
                              QStringLiteral("Demasiados intentos: el PIN se borró. Para firmar, "
                                             "vuelve a cargar tu firma en Mi perfil."));
                co_return false;
            case TipoDePin::sinPin:
                avisarDeFirma(contexto, resultado.mensaje());
                co_return false;
        }
    }
}

// The checks that need nobody come first, so the user is not asked for a PIN or fingerprint to use
// a signature that would be refused anyway. The parameters are taken by value because the
// coroutine keeps using them after it suspends, when the caller's own copies may be gone.
QCoro::Task<std::optional<FirmaHecha>> firmarConLaDeEsteAparato(FirmaGuardada guardada,
                                                                PasosDeFirma pasos,
                                                                QDateTime ahora) {
    const CertificadoFirma certificado = certificadoUsable(guardada, ahora);
    const QString titular = certificado.titular();
    // The signature must belong to whoever issued the document. A mismatch throws, with both names
    // in the message, before anything is confirmed or signed.
    if (!coincideTitular(pasos.quienEmitio, titular)) {
        throw FirmaNoCargada(QStringLiteral("La firma de este aparato es de ") + titular +
                             QStringLiteral(", y ") + pasos.queSeFirma +
                             QStringLiteral(" la emitió ") + pasos.quienEmitio +
                             QStringLiteral("."));
    }
    const bool confirmado = co_await pasos.confirmar();
    if (!confirmado) {
        // Backing out is an empty result and not an exception, so callers can word it differently
        // from a failure.
        co_return std::nullopt;
    }
    const FirmanteDelAparato firmante(guardada.alias, guardada.cadena);
    const QByteArray firmado = co_await pasos.firmar(firmante);

    // The bytes are signed once: a confirmed second upload sends the same PDF.
    Json respuesta;
    // Carries the warnings out of the catch block: C++ does not allow co_await inside a handler,
    // so the question and the second upload have to happen after it.
    std::optional<QStringList> avisos;
    try {
        const bool sinConfirmar = false;
        Json primera = co_await pasos.subir(firmado, sinConfirmar);
        respuesta = std::move(primera);
    } catch (const ApiException& fallo) {
        avisos = avisosPorConfirmar(fallo);
        if (!avisos) {
            // Any other API failure goes on to the caller unchanged.
            throw;
        }
    }
    if (avisos) {
        const QStringList lineas = *avisos;
        const bool seguir = co_await pasos.confirmarAvisos(lineas);
        if (!seguir) {
            // Declining the warnings drops the signed bytes; the document stays as the server had
            // it, since the first upload was refused.
            co_return std::nullopt;
        }
        const bool confirmando = true;
        // This attempt has no handler around it: a failure here, even another request to confirm,
        // goes to the caller, so the user is asked about warnings at most once.
        Json segunda = co_await pasos.subir(firmado, confirmando);
        respuesta = std::move(segunda);
    }
    co_return quedoEnCola(respuesta) ? FirmaHecha::enCola : FirmaHecha::subida;
}

// The shorter relative of firmarConLaDeEsteAparato: it hands back the signed bytes without
// uploading them and does not compare the holder with an issuer. An unusable certificate throws,
// and a refused confirmation gives an empty optional.
QCoro::Task<std::optional<QByteArray>> firmarCopiaConLaDeEsteAparato(
    std::function<QCoro::Task<bool>()> confirmar, FirmaGuardada guardada,
    std::function<QCoro::Task<QByteArray>(const FirmanteDelAparato& firmante)> firmar,
    QDateTime ahora) {
    // Called for its exception alone; the certificate it returns is not needed.
    certificadoUsable(guardada, ahora);
    const bool confirmado = co_await confirmar();
    if (!confirmado) {
        co_return std::nullopt;
    }
    const FirmanteDelAparato firmante(guardada.alias, guardada.cadena);
    const QByteArray firmado = co_await firmar(firmante);
    co_return firmado;
}

// Turns a caught failure into text for the user. Rethrowing is how the type inside an
// exception_ptr is recovered. Handlers are tried in order, so the specific types must stay above
// std::exception, which would otherwise catch those derived from it and lose their own wording.
QString mensajeDeFirma(std::exception_ptr fallo) {
    if (!fallo) {
        return QStringLiteral("Error desconocido");
    }
    try {
        std::rethrow_exception(fallo);
    } catch (const ApiException& e) {
        return e.message();
    } catch (const FirmaNoCargada& e) {
        return e.mensaje();
    } catch (const PdfNoAdmitido& e) {
        // A PDF this signing cannot take may still be signed elsewhere, so the way out is added to
        // the reason.
        return QString::fromUtf8(e.what()) + QStringLiteral(" Descárgalo y fírmalo con FirmaEC.");
    } catch (const std::exception& e) {
        const QString texto = QString::fromUtf8(e.what());
        return texto.isEmpty() ? QStringLiteral("Error desconocido") : texto;
    } catch (...) {
        return QStringLiteral("Error desconocido");
    }
}

// Reduces a prescription to what the block needs; with its twin for certificates, the block can
// draw both from one type.
EstadoDeFirma EstadoDeFirma::de(const HcReceta& receta) {
    return EstadoDeFirma{.anulado = receta.anulada(),
                         .anuladoAt = receta.anuladaAt,
                         .motivo = receta.motivoAnulacion,
                         .firma = receta.firma,
                         .borrador = receta.borrador()};
}

EstadoDeFirma EstadoDeFirma::de(const HcCertificado& certificado) {
    return EstadoDeFirma{.anulado = certificado.anulado(),
                         .anuladoAt = certificado.anuladoAt,
                         .motivo = certificado.motivoAnulacion,
                         .firma = certificado.firma,
                         .borrador = certificado.borrador()};
}

// Lays out the block from estado: the annulled line or the help, the buttons, then who signed and
// the warnings. What is offered depends on the state and on which actions are set: an empty
// alFirmarAqui or alSubir leaves its buttons out. The object names are what other code can find
// the parts by.
BloqueDeFirma::BloqueDeFirma(DocumentoFirmado tipo, const EstadoDeFirma& estado,
                             AccionesDeFirma acciones, QWidget* parent)
    : QWidget(parent), acciones_(std::move(acciones)) {
    const TextosDelBloque& t = textosDelBloque(tipo);
    const QString prefijo = QString::fromLatin1(t.prefijo);
    setObjectName(prefijo + QStringLiteral("-firma"));
    auto* fuera = new QVBoxLayout(this);
    fuera->setContentsMargins(0, 0, 0, 0);
    // A draft has no PDF to sign yet, so the block stays hidden and without children; looking up
    // its buttons by name finds nothing.
    if (estado.borrador) {
        hide();
        return;
    }

    auto* dentro = new QWidget;
    auto* columna = new QVBoxLayout(dentro);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    if (estado.anulado) {
        // Grows piece by piece. Without a date and with the reason "error de datos", a certificate
        // reads "ANULADO: error de datos. Su PDF sale con el sello de ANULADO."
        QString linea = t.anulado;
        if (estado.anuladoAt) {
            linea += formatearFecha(estado.anuladoAt->toLocalTime(), u"d 'de' MMMM 'de' y");
        } else {
            linea = linea.chopped(4);  // no date: "ANULADA" alone
        }
        if (estado.motivo && !estado.motivo->trimmed().isEmpty()) {
            linea += QStringLiteral(": ") + *estado.motivo;
        }
        linea += t.finAnulado;
        QLabel* anulada = rotulo(linea, dentro, "error");
        anulada->setObjectName(prefijo + QStringLiteral("-firma-anulada"));
        QFont fuerte = anulada->font();
        fuerte.setWeight(QFont::DemiBold);
        anulada->setFont(fuerte);
        columna->addWidget(anulada);
    } else if (acciones_.alSubir) {
        // The help mentions signing on this device only when that action exists, and is left out
        // when nothing can be uploaded.
        QLabel* ayuda =
            lineaPequena(acciones_.alFirmarAqui ? t.ayudaAqui : t.ayudaAMano, dentro, "apagado");
        ayuda->setObjectName(prefijo + QStringLiteral("-firma-ayuda"));
        columna->addWidget(ayuda);
    }

    auto* fila = new FilaQueSeParte(dentro, 8);
    fila->setObjectName(prefijo + QStringLiteral("-firma-botones"));
    const bool electronica = estado.firma && estado.firma->electronica();
    // Makes the click handler for one kind of download: true for the signed file, false for the
    // original. The inner lambda copies the flag, so it still holds after the constructor returns,
    // and alBajar is checked at the click, because unlike the other actions it does not decide
    // whether a button appears.
    const auto bajar = [this](bool firmada) {
        return [this, firmada] {
            if (acciones_.alBajar) {
                acciones_.alBajar(firmada);
            }
        };
    };
    // One plain download when there is no electronic signature, and also when the document is
    // annulled, even if it was signed: the button then asks for the unsigned version. A valid
    // electronic signature puts the signed PDF first, under the same object name, and the original
    // second.
    if (!electronica || estado.anulado) {
        QPushButton* b = botonDeFirma(QStringLiteral("Descargar PDF"), "filled", t.claveDescargar,
                                      Icono::pdf, fila);
        connect(b, &QPushButton::clicked, this, bajar(false));
        fila->agregar(b);
    } else {
        QPushButton* firmado = botonDeFirma(QStringLiteral("Descargar PDF firmado"), "filled",
                                            t.claveDescargar, Icono::checkCirculo, fila);
        connect(firmado, &QPushButton::clicked, this, bajar(true));
        fila->agregar(firmado);
        QPushButton* original = botonDeFirma(QStringLiteral("Original sin firma"), "outlined",
                                             t.claveOriginal, Icono::pdf, fila);
        connect(original, &QPushButton::clicked, this, bajar(false));
        fila->agregar(original);
    }
    if (acciones_.alFirmarAqui) {
        QPushButton* b = botonDeFirma(QStringLiteral("Firmar con mi firma electrónica"), "tonal",
                                      t.claveFirmarAqui, Icono::checkCirculo, fila);
        connect(b, &QPushButton::clicked, this, [this] { acciones_.alFirmarAqui(); });
        fila->agregar(b);
    }
    // One action serves both uploads: true says the file was signed with FirmaEC, false that it is
    // a photo of the paper.
    if (acciones_.alSubir) {
        QPushButton* conFirmaEc = botonDeFirma(t.subirFirmaEc, "outlined", t.claveSubirFirmaEc,
                                               Icono::checkCirculo, fila);
        connect(conFirmaEc, &QPushButton::clicked, this, [this] { acciones_.alSubir(true); });
        fila->agregar(conFirmaEc);
        QPushButton* aMano = botonDeFirma(QStringLiteral("Subir foto firmada a mano"), "outlined",
                                          t.claveSubirAMano, Icono::lapiz, fila);
        connect(aMano, &QPushButton::clicked, this, [this] { acciones_.alSubir(false); });
        fila->agregar(aMano);
    }
    // A copy signed by hand does not replace the main download, so it gets its own button, which
    // goes through alBajar(true) like the electronically signed PDF.
    if (estado.firma && !electronica && !estado.anulado) {
        QPushButton* ver =
            botonDeFirma(t.verFirmado, "outlined", t.claveVerFirmado, Icono::ojo, fila);
        connect(ver, &QPushButton::clicked, this, bajar(true));
        fila->agregar(ver);
    }
    columna->addWidget(fila);

    if (estado.firma) {
        const HcRecetaFirma& firma = *estado.firma;
        auto* renglon = new QHBoxLayout;
        renglon->setSpacing(10);
        auto* glifo = new QLabel(dentro);
        glifo->setObjectName(prefijo + QStringLiteral("-firma-icono"));
        const Icono cual = electronica ? Icono::checkCirculo : Icono::lapiz;
        glifo->setPixmap(icono(cual, QColor(AppColors::kVerde)).pixmap(22, 22));
        glifo->setAlignment(Qt::AlignTop);
        renglon->addWidget(glifo, 0, Qt::AlignTop);
        // A missing holder or issuer falls back to a generic wording, as in "Firmada
        // electrónicamente por su titular".
        const QString titulo =
            electronica ? t.firmadoPor + firma.titular.value_or(QStringLiteral("su titular"))
                        : t.copiaAMano;
        const QString detalle =
            electronica ? QStringLiteral("Certificado de ") +
                              firma.emisor.value_or(QStringLiteral("una entidad")) + t.validez
                        : QStringLiteral("El original es el papel firmado.");
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        QLabel* cabeza = rotulo(titulo, dentro);
        cabeza->setObjectName(prefijo + QStringLiteral("-firma-titulo"));
        QFont fuerte = cabeza->font();
        fuerte.setWeight(QFont::DemiBold);
        cabeza->setFont(fuerte);
        textos->addWidget(cabeza);
        QLabel* pie = lineaPequena(detalle, dentro, "apagado");
        pie->setObjectName(prefijo + QStringLiteral("-firma-detalle"));
        textos->addWidget(pie);
        renglon->addLayout(textos, 1);
        columna->addLayout(renglon);
        // Numbered from 0 so that each warning has its own object name.
        for (qsizetype i = 0; i < firma.avisos.size(); ++i) {
            QLabel* aviso = lineaPequena(QStringLiteral("⚠  ") + firma.avisos[i], dentro,
                                         "clinico-texto-ambar");
            aviso->setObjectName(prefijo + QStringLiteral("-firma-aviso-") + QString::number(i));
            columna->addWidget(aviso);
        }
    }
    fuera->addWidget(new AppCard(dentro, QMargins(16, 16, 16, 16), {}, this));
}

// Reads the names for display without asking whether the certificate can be used, so a holder may
// be shown here although signing would refuse the certificate. An empty chain or an unreadable
// certificate gives empty names instead of an exception.
TitularDeLaFirma titularDeLaFirma(const FirmaGuardada& guardada) {
    if (guardada.cadena.isEmpty()) {
        return {};
    }
    try {
        const CertificadoFirma certificado = CertificadoFirma::leer(guardada.cadena.first());
        return {.titular = certificado.titular(), .emisor = certificado.entidad()};
    } catch (const std::exception&) {
        return {};
    }
}

// Words the outcome. A failure wins over everything else, then an empty hecha means the user
// backed out. When the document has just been issued (alEmitir), the text opens by saying so,
// because it exists even if the signing did not happen. With the failure "Sin red" it reads
// emitido + ", pero no se firmó: Sin red"; outside issuing, "No se firmó: Sin red".
QString mensajeTrasFirmar(const TextosDeFirmaAqui& textos, bool alEmitir,
                          const std::optional<FirmaHecha>& hecha,
                          const std::optional<QString>& fallo) {
    if (fallo) {
        return (alEmitir ? textos.emitido + u", pero no se firmó"_qs : u"No se firmó"_qs) +
               u": "_qs + *fallo;
    }
    if (!hecha) {
        return alEmitir ? textos.emitido + textos.sinFirmar : u"No se firmó."_qs;
    }
    // The queued note is added at the end, so the user knows the signed file has yet to go up.
    return (alEmitir ? textos.emitido + textos.yFirmado : textos.firmado) +
           u" con tu firma electrónica."_qs +
           (*hecha == FirmaHecha::enCola ? textos.enCola : QString());
}

// Runs the signing, reloads and shows the result. Signing failures end in the message and do not
// reach the caller, but an exception from alFirmar does, and then no message is shown. alFirmar
// must be set: calling an empty std::function throws.
QCoro::Task<void> firmarYContarlo(QWidget* editor, FirmaGuardada guardada, PasosDeFirma pasos,
                                  QDateTime ahora, TextosDeFirmaAqui textos, bool alEmitir,
                                  std::function<QCoro::Task<void>()> alFirmar) {
    const QPointer<QWidget> vivo(editor);
    std::optional<FirmaHecha> hecha;
    std::optional<QString> fallo;
    try {
        hecha = co_await firmarConLaDeEsteAparato(std::move(guardada), std::move(pasos), ahora);
    } catch (...) {
        fallo = mensajeDeFirma(std::current_exception());
    }
    // With the editor gone there is nowhere to show a message, and the reload is skipped too, even
    // if the signing went through.
    if (!vivo) {
        co_return;
    }
    // Reloads after a successful or queued signing, and before the message. The reload may close
    // the editor, hence the second check.
    if (hecha) {
        QCoro::Task<void> recarga = alFirmar();
        co_await recarga;
        if (!vivo) {
            co_return;
        }
    }
    // Marked as an error only for a real failure; backing out is shown as a plain notice.
    showAppSnack(editor, mensajeTrasFirmar(textos, alEmitir, hecha, fallo), fallo.has_value());
}

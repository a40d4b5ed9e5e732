// Signing on this device: the signer's confirmation over the real device lock and its PIN
// dialog, the signing sequence uploading through the clinical data source to the loopback
// server (and its offline queue), the failure texts, and the signature block's buttons.
#include "presentation/screens/historia/firmar_aqui.h"
#include "presentation/screens/historia/ficha_clinica.h"
#include "presentation/screens/historia/historia_screen.h"
#include "presentation/screens/historia/receta_editor.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/pagina_completa.h"

#include "../../../core/firma/certificados_de_prueba.h"
#include "core/errors/api_exception.h"
#include "core/firma/certificado.h"
#include "core/firma/pdf_incremental.h"
#include "data/datasources/historia_remote_datasource.h"
#include "presentation/widgets/fila_que_se_parte.h"

#include "con_firma.h"
#include "en_pantalla.h"
#include "esperar.h"
#include "widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace prueba_firmar_aqui {

using en_pantalla::snackDe;

// This alias goes into the saved signatures built here and must come back unchanged in the
// FirmanteDelAparato that the signing step receives, which the upload test checks through
// firmadoCon.
const QString kAlias = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
const QString kReceta = QStringLiteral("la receta N.º 000042");
// Fixed bytes stand for the signed PDF, so each uploaded body can be compared with them byte for
// byte. Nothing here parses them as a PDF.
const QByteArray kPdfFirmado("%PDF-1.7\nfirmado aqui\n%%EOF\n");
// The r1 in this path has to match the id that pasos() hands to the data source and the key
// conRecetaGuardada() writes; subidas() counts only POSTs to this exact path.
const std::string kRutaFirmada = "/api/admin/historia/recetas/r1/firmada";

// The holder "ANA RUIZ" by a test authority; `hasta` is a raw UTCTime for notAfter.
QByteArray certificadoDeAna(std::optional<QByteArray> hasta = std::nullopt) {
    // Both names come back in texts the tests compare: the issuer in "Certificado de Entidad de
    // Prueba" and the subject as the holder. The holder check must accept "ANA RUIZ" for "Dra. Ana
    // Ruiz", so neither the title nor the letter case may make them differ.
    PedidoDeCertificado p;
    p.emisor = {{"2.5.4.3", V_ASN1_UTF8STRING, "Entidad de Prueba"}};
    p.sujeto = {{"2.5.4.3", V_ASN1_UTF8STRING, "ANA RUIZ"}};
    p.usoDeLlave = QByteArray::fromHex("030206C0");
    // Without a value the end date is left to the helper. A raw value lets a test write a date
    // that has already passed and so get an expired certificate.
    p.hastaCrudo = std::move(hasta);
    return certificadoDePrueba(p);
}

// The answer is taken by value and kept in the coroutine's frame, so a step that returns this task
// gives the flag as it stood when the step was called, even if the test changes the flag later.
QCoro::Task<bool> respuestaDeFirma(bool respuesta) {
    co_return respuesta;
}

// Holds the scripted answers of the signer (confirmado, firmarConAvisos) and the records of what
// the sequence did (confirmaciones, firmadas, avisosVistos, firmadoCon). The steps from pasos()
// capture this object, so a test changes the answers between runs without building new lambdas,
// but it has to reset the records itself when it counts per case.
class FirmarAquiTest : public ConFirma {
protected:
    // Builds a profile whose chain is the current der, read at the call. Assigning der first is
    // therefore enough to sign with another certificate. Without a mark the profile does not match
    // a device PIN, so tests that want the PIN dialog pass the one conPin() returned.
    FirmaGuardada guardada(ProteccionDeFirma proteccion = ProteccionDeFirma::pin,
                           std::optional<QString> marca = std::nullopt) {
        return FirmaGuardada(kAlias, {der}, false, true, proteccion, std::move(marca));
    }

    // Starts the real confirmation over the fixture's window and lock. The task may stay pending
    // while a PIN dialog is open, so callers that have to type wrap it in EnMarcha, and esperar
    // fits only the cases that end without a PIN dialog.
    QCoro::Task<bool> confirmar(FirmaGuardada firma, bool paraCambiar = false) {
        return confirmarQuienFirma(ventana.get(), &candado, std::move(firma), kReceta, paraCambiar);
    }

    // This overload hides the base one that takes a window. A test whose dialog opens over another
    // window has to name ConFirma::dialogoDePin, as the editor test does.
    QWidget* dialogoDePin() { return ConFirma::dialogoDePin(ventana.get()); }

    // The steps of an issued prescription, uploading to the loopback server.
    PasosDeFirma pasos(QString quienEmitio = QStringLiteral("Dra. Ana Ruiz")) {
        // Each step records its call and then answers from the fixture's flags. Only the upload is
        // real: it goes through historia to the loopback server, or to the queue when that server
        // is down.
        PasosDeFirma p;
        // The counter goes up as soon as the step is called, before the returned task is awaited.
        // The lambda returns another coroutine's task instead of being one itself, so no suspended
        // frame depends on the lambda's captures.
        p.confirmar = [this] {
            ++confirmaciones;
            return respuestaDeFirma(confirmado);
        };
        p.confirmarAvisos = [this](QStringList avisos) {
            avisosVistos << avisos;
            return respuestaDeFirma(firmarConAvisos);
        };
        // The signer arrives by reference, so its alias and chain are copied out here to be
        // compared after the sequence has ended.
        p.firmar = [this](const FirmanteDelAparato& firmante) {
            ++firmadas;
            firmadoCon = {firmante.alias, firmante.cadena};
            return fijo(kPdfFirmado);
        };
        p.quienEmitio = std::move(quienEmitio);
        p.queSeFirma = kReceta;
        // The certificate is read again from der when the upload runs, and its issuer and holder
        // travel along with the bytes. With no server to answer, these are the names the signature
        // block can show for the queued copy.
        p.subir = [this](QByteArray firmado, bool confirmarAvisos) {
            const CertificadoFirma certificado = CertificadoFirma::leer(der);
            return historia.subirRecetaFirmadaAqui(QStringLiteral("r1"), confirmarAvisos,
                                                   certificado.entidad(), std::move(firmado),
                                                   certificado.titular());
        };
        return p;
    }

    // Static because it needs nothing of the fixture; the copy test calls it from a lambda without
    // captures.
    static QCoro::Task<QByteArray> fijo(QByteArray bytes) { co_return bytes; }

    // Runs the whole sequence to its end with ahora as the clock. A result of nullopt means the
    // signer declined at one of the questions; failures come out as exceptions.
    std::optional<FirmaHecha> firmar(PasosDeFirma p) {
        return esperar(firmarConLaDeEsteAparato(guardada(), std::move(p), ahora));
    }

    // Leaves out whatever else the server recorded, so a test can compare the number and order of
    // the uploads alone. The requests are copied and stay valid after the server's list is
    // cleared.
    std::vector<Peticion> subidas() const {
        std::vector<Peticion> hechas;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "POST" && p.path == kRutaFirmada) {
                hechas.push_back(p);
            }
        }
        return hechas;
    }

    // The issued prescription in the store, as its editor read it.
    void conRecetaGuardada() {
        // Writes the prescription under the key the data source reads it by. The offline test
        // needs it, since with the server down the store is the one place left to read r1 from.
        esperar(e.api.guardarComo(
            HistoriaRemoteDataSource::claveDeReceta(QStringLiteral("r1")), std::nullopt,
            Json::parse(R"({"data":{"id":"r1","pacienteId":"p1","estado":"emitida",)"
                        R"("numero":"000042","esMia":true}})")));
    }

    // Made during the test and valid from that second: the checks run a minute later.
    QByteArray der = certificadoDeAna();
    // Members are initialised in declaration order, so der already exists when this clock is
    // taken. The extra 60 seconds put the check clearly after the certificate's first valid
    // second.
    QDateTime ahora = QDateTime::currentDateTimeUtc().addSecs(60);
    bool confirmado = true;
    bool firmarConAvisos = true;
    int confirmaciones = 0;
    int firmadas = 0;
    QList<QStringList> avisosVistos;
    // Empty means the signing step did not run. It is reset for each case so that a declined one
    // cannot pass on an earlier case's signer.
    std::optional<std::pair<QString, QList<QByteArray>>> firmadoCon;
};

TEST_F(FirmarAquiTest, TheSavedSignatureIsTheOwnAccountsOrTheFallbacksNeverAFailure) {
    const FirmaGuardada firma = guardada();
    // The profile is stored for u-1, the account signed in by the fixture. The lookup must then
    // find it by itself, give none without preferences, and not turn to the fallback while the own
    // account has a profile.
    firma.guardarPara(preferencias, QStringLiteral("u-1"));
    EXPECT_EQ(esperar(firmaDeEsteAparato(historia, &preferencias)), firma);
    EXPECT_EQ(esperar(firmaDeEsteAparato(historia, nullptr)), std::nullopt);
    EXPECT_EQ(esperar(firmaDeEsteAparato(historia, &preferencias, QStringLiteral("otra"))), firma)
        << "the own account comes first";

    // A broken profile reads as none.
    preferencias.setValue(QStringLiteral("firma.aparato.otra"), QStringLiteral("{no es json"));
    // With nobody signed in the fallback account alone decides. "u-1" still has the profile saved
    // above, "otra" holds text that does not parse, and "nadie" holds nothing; the last two must
    // give nullopt and not throw.
    esperar(auth.logout());
    struct Caso {
        const char* nombre;
        std::optional<QString> respaldo;
        bool hay;
    };
    const Caso casos[] = {
        {"no account, no fallback", std::nullopt, false},
        {"fallback with a profile", QStringLiteral("u-1"), true},
        {"fallback with a broken profile", QStringLiteral("otra"), false},
        {"fallback without a profile", QStringLiteral("nadie"), false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const std::optional<FirmaGuardada> hallada =
            esperar(firmaDeEsteAparato(historia, &preferencias, c.respaldo));
        EXPECT_EQ(hallada.has_value(), c.hay);
    }
}

TEST_F(FirmarAquiTest, AWrongPinAsksAgainWithTheAttemptsLeftThenTheRightOneConfirms) {
    struct Caso {
        const char* nombre;
        bool paraCambiar;
        int equivocados;
        QString error;
        QString boton;
    };
    // The count in the error is what remains of five attempts: one wrong PIN leaves 4 and four
    // leave 1, which also switches the text to the singular. The button's text depends on whether
    // the confirmation is for signing or for changing.
    const Caso casos[] = {
        {"signing, one wrong", false, 1, QStringLiteral("PIN incorrecto. Te quedan 4 intentos."),
         QStringLiteral("Firmar")},
        {"changing, four wrong", true, 4, QStringLiteral("PIN incorrecto. Te queda 1 intento."),
         QStringLiteral("Confirmar")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The PIN is set anew for each case, and the profile must carry the mark this returns.
        // With an older mark, or none, the confirmation would be refused before any dialog opened.
        const QString marca = conPin();
        // The confirmation has to keep running in the background while the test types. Waiting for
        // its result here would block on a dialog nobody answers.
        EnMarcha<bool> confirmando(
            confirmar(guardada(ProteccionDeFirma::pin, marca), c.paraCambiar));
        // One pass per dialog, hence one more than the wrong PINs. With equivocados at 4, passes 0
        // to 3 type 999999 and pass 4 types 123456. The error is hidden in the first dialog and
        // its text is compared in the last.
        for (int i = 0; i <= c.equivocados; ++i) {
            SCOPED_TRACE(i);
            QWidget* hoja = dialogoDePin();
            ASSERT_NE(hoja, nullptr);
            EXPECT_EQ(requerido<QPushButton>(hoja, "pin-listo")->text(), c.boton);
            auto* error = requerido<QLabel>(hoja, "pin-entrar-error");
            if (i == 0) {
                EXPECT_FALSE(error->isVisible());
            } else if (i == c.equivocados) {
                EXPECT_EQ(error->text(), c.error);
            }
            const QString pin =
                i < c.equivocados ? QStringLiteral("999999") : QStringLiteral("123456");
            QTest::keyClicks(requerido<QLineEdit>(hoja, "pin-entrar"), pin);
            // Typing the last digit sends the PIN, with no button pressed. The old dialog must be
            // gone before the next pass, or the loop would type into it again; the condition holds
            // both when a new dialog replaces it and when none follows.
            ASSERT_TRUE(waitFor([&] { return visibleEn(ventana.get(), "pin-una-vez") != hoja; }));
        }
        EXPECT_TRUE(confirmando.resultado());
        EXPECT_TRUE(snackDe(ventana.get()).isEmpty());
    }

    // A cancel ends it with false, and so does a deleted PIN, told in the message bar.
    const QString marca = conPin();
    EnMarcha<bool> cancelado(confirmar(guardada(ProteccionDeFirma::pin, marca)));
    QWidget* hoja = dialogoDePin();
    ASSERT_NE(hoja, nullptr);
    QTest::keyClick(hoja, Qt::Key_Escape);
    EXPECT_FALSE(cancelado.resultado());

    // A screen closed while its PIN dialog shows ends it with false and says nothing.
    auto otra = std::make_unique<QWidget>();
    // A second window is used so that it can be destroyed on its own, while the fixture's window
    // stays alive and its message bar can still be read.
    showWidget(otra.get(), QSize(600, 400));
    EnMarcha<bool> cerrada(confirmarQuienFirma(otra.get(), &candado,
                                               guardada(ProteccionDeFirma::pin, marca), kReceta));
    ASSERT_TRUE(waitFor([&] { return visibleEn(otra.get(), "pin-una-vez") != nullptr; }));
    // Destroys the window under a suspended confirmation. The task has to finish with false
    // instead of hanging or touching the widgets that are gone.
    otra.reset();
    EXPECT_FALSE(cerrada.resultado());
    EXPECT_TRUE(snackDe(ventana.get()).isEmpty());

    EnMarcha<bool> borrado(confirmar(guardada(ProteccionDeFirma::pin, marca)));
    // Every pass expects a dialog, so this also shows that the earlier Escape and the closed
    // window used up no attempts: otherwise the PIN would be deleted sooner and a later pass would
    // find no dialog.
    for (int i = 0; i < PinDelAparato::kIntentos; ++i) {
        hoja = dialogoDePin();
        ASSERT_NE(hoja, nullptr);
        QTest::keyClicks(requerido<QLineEdit>(hoja, "pin-entrar"), QStringLiteral("999999"));
        ASSERT_TRUE(waitFor([&] { return visibleEn(ventana.get(), "pin-una-vez") != hoja; }));
    }
    // The result is the same false as for a cancel. The message is what tells the signer that the
    // PIN is gone and the signature has to be loaded again.
    EXPECT_FALSE(borrado.resultado());
    EXPECT_EQ(snackDe(ventana.get()),
              QStringLiteral("Demasiados intentos: el PIN se borró. Para firmar, vuelve a cargar "
                             "tu firma en Mi perfil."));
}

TEST_F(FirmarAquiTest, WithoutTheDevicePinOrWithAnotherOneNothingIsAsked) {
    const QString borrado = QStringLiteral(
        "Tu PIN para firmar se borró. Vuelve a cargar tu firma en Mi perfil para elegir otro.");
    const QString cambiado = QStringLiteral(
        "Tu PIN cambió desde que cargaste la firma. Vuelve a cargarla en Mi perfil para firmar "
        "con él.");
    struct Caso {
        const char* nombre;
        ProteccionDeFirma proteccion;
        bool ponerPin;
        bool marcaVieja;
        QString aviso;
    };
    // The fingerprint profile has no system check here: it takes the PIN path.
    const Caso casos[] = {
        {"no device PIN", ProteccionDeFirma::pin, false, false, borrado},
        {"fingerprint profile, no system check, no PIN", ProteccionDeFirma::huella, false, false,
         borrado},
        {"PIN set again since loading", ProteccionDeFirma::pin, true, true, cambiado},
        {"a profile without a mark", ProteccionDeFirma::pin, true, false, cambiado},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Removing the PIN first gives each case the same start, since an earlier one may have
        // left a PIN set.
        esperar(pinDelAparato.quitar(QStringLiteral("u-1")));
        std::optional<QString> marca;
        if (c.ponerPin) {
            // Each conPin() gives a new mark, so the second call makes the first one stale. When
            // marcaVieja is false the mark stays empty although a PIN exists, and that is reported
            // as a changed PIN, not as a deleted one.
            const QString primera = conPin();
            if (c.marcaVieja) {
                marca = primera;
                conPin();
            }
        }
        // Waiting directly works because no dialog may open here; one that did would leave the
        // task pending with nobody to answer it.
        EXPECT_FALSE(esperar(confirmar(guardada(c.proteccion, marca))));
        EXPECT_EQ(snackDe(ventana.get()), c.aviso);
        EXPECT_EQ(visibleEn(ventana.get(), "pin-una-vez"), nullptr);
    }
}

TEST_F(FirmarAquiTest, AFingerprintProfileAsksTheSystemAloneWhereThereIsOne) {
    // The system check is turned on before the lock is told of the session, and the assert makes
    // sure the cases below really run where such a check is available. Otherwise the fingerprint
    // profile would take the PIN path.
    sistema->hay = true;
    esperar(candado.alCambiarSesion(QStringLiteral("u-1"), false));
    ASSERT_TRUE(candado.disponible());
    struct Caso {
        const char* nombre;
        bool paraCambiar;
        LocalAuthStatus respuesta;
        bool confirma;
        QString motivo;
    };
    // When signing, the reason shown by the system names the document, "Firmar " followed by
    // kReceta. When changing the signature it is a general text with no document in it.
    const Caso casos[] = {
        {"signing, verified", false, LocalAuthStatus::verificado, true,
         QStringLiteral("Firmar la receta N.º 000042")},
        {"changing, cancelled", true, LocalAuthStatus::cancelado, false,
         QStringLiteral("Confirma que eres tú")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        sistema->motivos.clear();
        sistema->respuesta = c.respuesta;
        // No device PIN at all: the PIN path would have said so.
        EXPECT_EQ(esperar(confirmar(guardada(ProteccionDeFirma::huella), c.paraCambiar)),
                  c.confirma);
        // Comparing the whole list proves both the wording and that the system was asked exactly
        // once.
        EXPECT_EQ(sistema->motivos, QStringList{c.motivo});
        EXPECT_TRUE(snackDe(ventana.get()).isEmpty());
        EXPECT_EQ(visibleEn(ventana.get(), "pin-una-vez"), nullptr);
    }

    // A PIN profile never asks the system.
    sistema->motivos.clear();
    EXPECT_FALSE(esperar(confirmar(guardada(ProteccionDeFirma::pin))));
    EXPECT_TRUE(sistema->motivos.isEmpty());
}

TEST_F(FirmarAquiTest, AnUnusableCertificateOrAnotherHolderStopsBeforeAnythingIsAsked) {
    const QDateTime ayer = QDateTime::currentDateTimeUtc().addDays(-1);
    // UTCTime has a two-digit year and ends in Z. The Z is quoted in the format so that Qt writes
    // it as a letter, and the date comes from a UTC clock to agree with it.
    const QByteArray vencido = certificadoDeAna(ayer.toString(u"yyMMddHHmmss'Z'").toLatin1());
    const QString motivo =
        motivoParaNoCargar(CertificadoFirma::leer(vencido), ahora).value_or(QString());
    // The expected text is computed, because it contains yesterday's date. This assert keeps the
    // case from comparing two empty strings if the certificate were accepted and value_or gave its
    // default.
    ASSERT_TRUE(motivo.startsWith(QStringLiteral("Esta firma venció el "))) << motivo.toStdString();

    struct Caso {
        const char* nombre;
        QByteArray certificado;
        QString quienEmitio;
        QString mensaje;
    };
    // The professional matches in the first case, so only the expiry can stop it. The other two
    // have a valid certificate, so only the holder check can. A missing professional is refused
    // too and does not count as a match.
    const Caso casos[] = {
        {"expired yesterday", vencido, QStringLiteral("Dra. Ana Ruiz"), motivo},
        {"another professional", der, QStringLiteral("Luis Mora"),
         QStringLiteral("La firma de este aparato es de ANA RUIZ, y la receta N.º 000042 la "
                        "emitió Luis Mora.")},
        {"no professional recorded", der, QString(),
         QStringLiteral("La firma de este aparato es de ANA RUIZ, y la receta N.º 000042 la "
                        "emitió .")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Has to come before pasos() and guardada(), which read der. The cases hold their own
        // copies, so this assignment does not change the certificate of a later case.
        der = c.certificado;
        try {
            firmar(pasos(c.quienEmitio));
            ADD_FAILURE() << "signed";
        } catch (const FirmaNoCargada& fallo) {
            EXPECT_EQ(fallo.mensaje(), c.mensaje);
            // current_exception gives the failure only inside the handler. The signer must read
            // the reason itself, with nothing added to it.
            EXPECT_EQ(mensajeDeFirma(std::current_exception()), c.mensaje);
        }
        // These counters are not reset between cases, so zero here covers the earlier cases as
        // well as this one.
        EXPECT_EQ(confirmaciones, 0);
        EXPECT_EQ(firmadas, 0);
        EXPECT_TRUE(subidas().empty());
    }

    // A copy has no holder check, but the same certificate check.
    const auto copia = [&](const QByteArray& certificado) {
        // Signs a copy with the given certificate. It has to set der before guardada() reads it,
        // and it passes nobody as the issuer of the document, so another holder cannot be a reason
        // to stop.
        der = certificado;
        return firmarCopiaConLaDeEsteAparato(
            [this] {
                ++confirmaciones;
                return respuestaDeFirma(confirmado);
            },
            guardada(), [](const FirmanteDelAparato&) { return fijo(kPdfFirmado); }, ahora);
    };
    EXPECT_THROW(esperar(copia(vencido)), FirmaNoCargada);
    EXPECT_EQ(confirmaciones, 0);
    EXPECT_EQ(esperar(copia(certificadoDeAna())), std::optional(kPdfFirmado));
    confirmado = false;
    EXPECT_EQ(esperar(copia(certificadoDeAna())), std::nullopt);
    // Three copies were tried but two were asked about: the accepted one and the declined one. The
    // expired certificate failed before its question.
    EXPECT_EQ(confirmaciones, 2);
}

TEST_F(FirmarAquiTest, TheSignedBytesGoUpOnceConfirmedAndTheServersWarningsAreAsked) {
    conRecetaGuardada();
    // The "confirmar" entry in errors is what sets this 409 apart as a question the signer can
    // answer. The warnings come in one string parted by a line break and must reach the signer as
    // two entries.
    const Respuesta avisos{.status = 409,
                           .body = R"({"message":"Revisa los avisos","errors":{)"
                                   R"("confirmar":"requerido",)"
                                   R"("avisos":"El certificado vence en 10 días\nOtro titular"}})"};
    const Respuesta bien{.body = R"({"data":{"titular":"ANA RUIZ"}})"};
    struct Caso {
        const char* nombre;
        std::vector<Respuesta> respuestas;
        bool confirma;
        bool aceptaAvisos;
        std::optional<FirmaHecha> hecha;
        std::vector<std::string> consultas;
        int avisosPedidos;
    };
    // In the accepted case the first upload goes with modo=electronica and gets the 409, the
    // signer is asked once, and a second upload adds confirmar=1. Refusing the warnings stops
    // after the first upload, and declining the confirmation sends nothing; both end in nullopt,
    // not in a failure.
    const Caso casos[] = {
        {"straight up", {bien}, true, true, FirmaHecha::subida, {"modo=electronica"}, 0},
        {"declined at the confirmation", {bien}, false, true, std::nullopt, {}, 0},
        {"warnings accepted",
         {avisos, bien},
         true,
         true,
         FirmaHecha::subida,
         {"modo=electronica", "modo=electronica&confirmar=1"},
         1},
        {"warnings refused", {avisos, bien}, true, false, std::nullopt, {"modo=electronica"}, 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The server's record is cleared so that subidas() counts this case's uploads alone.
        e.server.limpiar();
        e.server.enCola("POST", kRutaFirmada, c.respuestas);
        confirmado = c.confirma;
        firmarConAvisos = c.aceptaAvisos;
        avisosVistos.clear();
        firmadas = 0;
        firmadoCon.reset();

        EXPECT_EQ(firmar(pasos()), c.hecha);
        // Accepting the warnings uploads twice but signs once: the second upload reuses the bytes
        // already signed. The signature must not be made again just because the server asked.
        EXPECT_EQ(firmadas, c.confirma ? 1 : 0) << "signed once";
        if (c.confirma) {
            ASSERT_TRUE(firmadoCon);
            EXPECT_EQ(firmadoCon->first, kAlias);
            EXPECT_EQ(firmadoCon->second, QList<QByteArray>{der});
        }
        // Asserted, not just expected, because the next check reads the first entry of this list.
        ASSERT_EQ(avisosVistos.size(), c.avisosPedidos);
        if (c.avisosPedidos > 0) {
            EXPECT_EQ(avisosVistos[0],
                      (QStringList{QStringLiteral("El certificado vence en 10 días"),
                                   QStringLiteral("Otro titular")}));
        }
        const std::vector<Peticion> hechas = subidas();
        ASSERT_EQ(hechas.size(), c.consultas.size());
        for (std::size_t i = 0; i < hechas.size(); ++i) {
            EXPECT_EQ(hechas[i].query, c.consultas[i]);
            EXPECT_EQ(hechas[i].body, kPdfFirmado.toStdString()) << "the same bytes";
        }
    }

    // Every other server failure reaches the caller as it came.
    e.server.on("POST", kRutaFirmada,
                Respuesta{.status = 409, .body = R"({"message":"Ya tiene una firma"})"});
    // This 409 has no "confirmar" entry, so it must not be taken for warnings. The last case left
    // firmarConAvisos false, so a mistaken question would return nullopt and reach the ADD_FAILURE
    // below.
    try {
        firmar(pasos());
        ADD_FAILURE() << "no failure";
    } catch (const ApiException& fallo) {
        EXPECT_EQ(fallo.statusCode(), 409);
        EXPECT_EQ(mensajeDeFirma(std::current_exception()), QStringLiteral("Ya tiene una firma"));
    }
}

TEST_F(FirmarAquiTest, WithoutTheServerTheSignedCopyWaitsAndTheBlockShowsItsSignature) {
    // The prescription must be in the store before the server goes down, since the read further on
    // can no longer fetch it.
    conRecetaGuardada();
    e.server.bajar();
    const std::optional<FirmaHecha> hecha = firmar(pasos());
    // A lost connection counts as done, but with its own value, so that the caller can tell a copy
    // that waits from one the server has.
    EXPECT_EQ(hecha, FirmaHecha::enCola);
    EXPECT_EQ(textoDe(*hecha), QStringLiteral("FirmaHecha.enCola"));
    EXPECT_EQ(textoDe(FirmaHecha::subida), QStringLiteral("FirmaHecha.subida"));

    // The read joins the stored prescription with the upload still in the queue. No server
    // answered, so the holder and issuer checked below are the ones the upload step took from the
    // certificate.
    const HcReceta receta = esperar(historia.receta(QStringLiteral("r1")));
    BloqueDeFirma bloque(DocumentoFirmado::receta, EstadoDeFirma::de(receta),
                         AccionesDeFirma{.alBajar = [](bool) {
                         }});
    EXPECT_EQ(requerido<QLabel>(&bloque, "receta-firma-titulo")->text(),
              QStringLiteral("Firmada electrónicamente por ANA RUIZ"));
    EXPECT_EQ(requerido<QLabel>(&bloque, "receta-firma-detalle")->text(),
              QStringLiteral("Certificado de Entidad de Prueba. La validez oficial del certificado "
                             "se comprueba en FirmaEC → Validar documento."));
    EXPECT_EQ(requerido<QPushButton>(&bloque, "receta-descargar")->text(),
              QStringLiteral("Descargar PDF firmado"));
}

TEST(FirmarAqui, TheTextOfEachSigningFailure) {
    // Takes the exception by value with its own type, so the stored pointer keeps that type and
    // mensajeDeFirma can tell the classes apart.
    const auto fallo = [](auto excepcion) {
        return std::make_exception_ptr(excepcion);
    };
    struct Caso {
        const char* nombre;
        std::exception_ptr error;
        QString texto;
    };
    // A PDF that cannot be signed here gets the advice to use FirmaEC added to its text, while the
    // other exceptions keep theirs. The thrown int has no text to read, and the null pointer must
    // be caught before any rethrow, because std::rethrow_exception does not accept null.
    const Caso casos[] = {
        {"server",
         fallo(ApiException(QStringLiteral("No tienes permiso."), 403, ApiErrorType::server)),
         QStringLiteral("No tienes permiso.")},
        {"unusable signature", fallo(FirmaNoCargada(QStringLiteral("Esta firma venció."))),
         QStringLiteral("Esta firma venció.")},
        {"PDF the signer cannot sign",
         fallo(PdfNoAdmitido(QStringLiteral("Este PDF no se puede firmar aquí."))),
         QStringLiteral("Este PDF no se puede firmar aquí. Descárgalo y fírmalo con FirmaEC.")},
        {"anything else", fallo(std::runtime_error("disco lleno")), QStringLiteral("disco lleno")},
        {"not an exception", fallo(42), QStringLiteral("Error desconocido")},
        {"none", nullptr, QStringLiteral("Error desconocido")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(mensajeDeFirma(c.error), c.texto);
    }
}

// An issued prescription as its editor holds it.
HcReceta recetaDeBloque(const char* estado, std::optional<HcRecetaFirma> firma = std::nullopt) {
    HcReceta r;
    r.id = QStringLiteral("r1");
    r.estado = QString::fromLatin1(estado);
    r.esMia = true;
    r.numero = QStringLiteral("000042");
    r.firma = std::move(firma);
    // anulada() is asked after the state is set, and only an annulled prescription gets a date and
    // a reason. Noon UTC keeps the day at 5 March in nearly every local time zone, which the
    // expected text needs.
    if (r.anulada()) {
        r.anuladaAt = QDateTime(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC);
        r.motivoAnulacion = QStringLiteral("Dosis equivocada");
    }
    return r;
}

HcRecetaFirma firmaElectronica() {
    // One warning is enough to test its line, whose object name ends in the index 0.
    return HcRecetaFirma{.modo = QStringLiteral("electronica"),
                         .mime = QStringLiteral("application/pdf"),
                         .titular = QStringLiteral("ANA RUIZ"),
                         .emisor = QStringLiteral("Banco Central del Ecuador"),
                         .avisos = {QStringLiteral("El certificado vence en 10 días.")}};
}

HcRecetaFirma firmaAMano() {
    // A hand-signed copy has no holder, issuer or warnings, so the block has to use its fixed
    // texts for the title and the detail.
    return HcRecetaFirma{.modo = QStringLiteral("manuscrita"),
                         .mime = QStringLiteral("image/jpeg")};
}

TEST(FirmarAqui, TheBlockShowsTheButtonsAndLinesOfEachState) {
    // The theme is applied here because these tests run without the fixture.
    AppTheme::light().apply(*qApp);
    struct Caso {
        const char* nombre;
        DocumentoFirmado tipo;
        EstadoDeFirma estado;
        bool subir;
        bool aqui;
        // "clave|texto" per button, in order.
        QStringList botones;
        // What clicking them in order calls.
        QStringList llamadas;
        // Object name to text of the lines shown; a line not named here must not show.
        std::map<std::string, QString> lineas;
    };
    const QString ayudaAqui = QStringLiteral(
        "Fírmala con tu firma electrónica de este aparato, o descárgala para firmarla a mano o "
        "con FirmaEC y sube la firmada. Es opcional.");
    const QString ayudaAMano = QStringLiteral(
        "Descárgala para firmarla a mano o con FirmaEC. Si quieres, sube la firmada: queda "
        "guardada con la historia. Es opcional.");
    HcCertificado certificado;
    certificado.estado = QStringLiteral("emitido");
    certificado.firma = firmaAMano();
    // A draft shows nothing, even with every action on offer. With an electronic signature the
    // main button downloads the signed PDF and a second one the original. With a hand-signed copy
    // the main button still gives the unsigned PDF. An annulled prescription keeps its signature
    // lines but offers just the unsigned download. In the calls, "bajar 1" asks for the signed
    // file and "subir 1" uploads an electronic signature.
    const Caso casos[] = {
        {"draft",
         DocumentoFirmado::receta,
         EstadoDeFirma::de(recetaDeBloque("borrador")),
         true,
         true,
         {},
         {},
         {}},
        {"issued, unsigned, own, with a device signature",
         DocumentoFirmado::receta,
         EstadoDeFirma::de(recetaDeBloque("emitida")),
         true,
         true,
         {"receta-descargar|Descargar PDF", "receta-firmar-aqui|Firmar con mi firma electrónica",
          "receta-subir-firmaec|Subir firmada con FirmaEC",
          "receta-subir-mano|Subir foto firmada a mano"},
         {"bajar 0", "aqui", "subir 1", "subir 0"},
         {{"receta-firma-ayuda", ayudaAqui}}},
        {"issued, hand-signed, own, no device signature",
         DocumentoFirmado::receta,
         EstadoDeFirma::de(recetaDeBloque("emitida", firmaAMano())),
         true,
         false,
         {"receta-descargar|Descargar PDF", "receta-subir-firmaec|Subir firmada con FirmaEC",
          "receta-subir-mano|Subir foto firmada a mano", "receta-ver-firmada|Ver la firmada"},
         {"bajar 0", "subir 1", "subir 0", "bajar 1"},
         {{"receta-firma-ayuda", ayudaAMano},
          {"receta-firma-titulo", QStringLiteral("Copia de la receta firmada a mano")},
          {"receta-firma-detalle", QStringLiteral("El original es el papel firmado.")}}},
        {"issued, signed electronically",
         DocumentoFirmado::receta,
         EstadoDeFirma::de(recetaDeBloque("emitida", firmaElectronica())),
         false,
         false,
         {"receta-descargar|Descargar PDF firmado", "receta-descargar-original|Original sin firma"},
         {"bajar 1", "bajar 0"},
         {{"receta-firma-titulo", QStringLiteral("Firmada electrónicamente por ANA RUIZ")},
          {"receta-firma-detalle",
           QStringLiteral("Certificado de Banco Central del Ecuador. La validez oficial del "
                          "certificado se comprueba en FirmaEC → Validar documento.")},
          {"receta-firma-aviso-0", QStringLiteral("⚠  El certificado vence en 10 días.")}}},
        {"annulled, signed electronically",
         DocumentoFirmado::receta,
         EstadoDeFirma::de(recetaDeBloque("anulada", firmaElectronica())),
         false,
         false,
         {"receta-descargar|Descargar PDF"},
         {"bajar 0"},
         {{"receta-firma-anulada",
           QStringLiteral("ANULADA el 5 de marzo de 2026: Dosis equivocada. Su PDF sale con el "
                          "sello de ANULADA.")},
          {"receta-firma-titulo", QStringLiteral("Firmada electrónicamente por ANA RUIZ")},
          {"receta-firma-detalle",
           QStringLiteral("Certificado de Banco Central del Ecuador. La validez oficial del "
                          "certificado se comprueba en FirmaEC → Validar documento.")},
          {"receta-firma-aviso-0", QStringLiteral("⚠  El certificado vence en 10 días.")}}},
        {"certificate, hand-signed, own",
         DocumentoFirmado::certificado,
         EstadoDeFirma::de(certificado),
         true,
         false,
         {"certificado-descargar|Descargar PDF",
          "certificado-subir-firmaec|Subir firmado con FirmaEC",
          "certificado-subir-mano|Subir foto firmada a mano",
          "certificado-ver-firmado|Ver el firmado"},
         {"bajar 0", "subir 1", "subir 0", "bajar 1"},
         {{"certificado-firma-ayuda",
           QStringLiteral("Descárgalo para imprimirlo y firmarlo a mano, o con FirmaEC. Si "
                          "quieres, sube el firmado: queda guardado con la historia. Es "
                          "opcional.")},
          {"certificado-firma-titulo", QStringLiteral("Copia del firmado a mano")},
          {"certificado-firma-detalle", QStringLiteral("El original es el papel firmado.")}}},
    };
    // All five lines are looked up in each case, so one that shows without being expected fails as
    // surely as one that is missing.
    const char* todas[] = {"-firma-anulada", "-firma-ayuda", "-firma-titulo", "-firma-detalle",
                           "-firma-aviso-0"};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        QStringList llamadas;
        AccionesDeFirma acciones{.alBajar = [&](bool firmada) {
            llamadas << QStringLiteral("bajar %1").arg(int(firmada));
        }};
        // An action left empty tells the block not to offer its button, so the callbacks are set
        // only when the case has them. The help text changes in the same way with alFirmarAqui.
        if (c.subir) {
            acciones.alSubir = [&](bool electronica) {
                llamadas << QStringLiteral("subir %1").arg(int(electronica));
            };
        }
        if (c.aqui) {
            acciones.alFirmarAqui = [&] {
                llamadas << QStringLiteral("aqui");
            };
        }
        QWidget ventana;
        auto* columna = new QVBoxLayout(&ventana);
        auto* bloque = new BloqueDeFirma(c.tipo, c.estado, acciones);
        columna->addWidget(bloque);
        showWidget(&ventana, QSize(720, 500));

        QStringList botones;
        // The list is fetched before the first click, so a click cannot change what is being
        // walked. Names and calls are gathered in the same order, which ties each button to the
        // action it runs.
        for (QPushButton* b : bloque->findChildren<QPushButton*>()) {
            if (b->isVisible()) {
                botones << b->objectName() + u'|' + b->text();
                QTest::mouseClick(b, Qt::LeftButton);
            }
        }
        EXPECT_EQ(botones, c.botones);
        EXPECT_EQ(llamadas, c.llamadas);
        const QString prefijo = c.tipo == DocumentoFirmado::receta ? QStringLiteral("receta")
                                                                   : QStringLiteral("certificado");
        for (const char* sufijo : todas) {
            const QString clave = prefijo + QString::fromLatin1(sufijo);
            SCOPED_TRACE(clave.toStdString());
            auto* linea = bloque->findChild<QLabel*>(clave);
            const auto esperada = c.lineas.find(clave.toStdString());
            if (esperada == c.lineas.end()) {
                // The block may leave a line out or keep it hidden; both count as not shown.
                EXPECT_TRUE(!linea || !linea->isVisible());
            } else {
                ASSERT_NE(linea, nullptr);
                EXPECT_TRUE(linea->isVisible());
                EXPECT_EQ(linea->text(), esperada->second);
                // Holders, issuers, warnings and reasons come from certificates and from people,
                // so the labels must show any markup in them as plain characters.
                EXPECT_EQ(linea->textFormat(), Qt::PlainText);
            }
        }
    }
}

TEST(FirmarAqui, TheBlockOfAnIssuedPrescriptionSignedElectronicallyInAShot) {
    AppTheme::light().apply(*qApp);
    QWidget ventana;
    auto* columna = new QVBoxLayout(&ventana);
    columna->setContentsMargins(24, 24, 24, 24);
    columna->addWidget(new BloqueDeFirma(
        DocumentoFirmado::receta, EstadoDeFirma::de(recetaDeBloque("emitida", firmaElectronica())),
        AccionesDeFirma{.alBajar = [](bool) {
        }}));
    // Takes up the spare height, so the block keeps its own size at the top of the window.
    columna->addStretch();
    showWidget(&ventana, QSize(760, 300));
    // The shot shows the block at rest, without the first button's focus ring.
    if (QWidget* foco = QApplication::focusWidget()) {
        foco->clearFocus();
    }
    // Only the image is made here; the texts and buttons of this state are compared in the test
    // above.
    en_pantalla::capturar(&ventana, "firma-bloque-electronica.png");
}

// The prescription editor signs right after an issue when this device's signature is set to.
TEST_F(FirmarAquiTest, AnIssueStartsTheSigningAndACancelledPinLeavesItUnsigned) {
    // The certificate was made this second; the editor checks it on its clock.
    e.reloj.setNow(ahora);
    const QString marca = conPin();
    // The profile must be stored with the mark of the PIN just set and before the editor opens. It
    // is what makes the editor announce the signing and start it after the issue.
    guardada(ProteccionDeFirma::pin, marca).guardarPara(preferencias, QStringLiteral("u-1"));
    // The professional served here has to be the certificate's holder; with another name the
    // signing would stop before its PIN dialog.
    servirReceta("Dra. Ana Ruiz");
    EnMarcha<bool> pagina(abrirLaReceta(u"r-1"_qs));
    EditorDeReceta* editor = editorListo();
    ASSERT_NE(editor, nullptr);
    AppSheet* pregunta = preguntaDeEmitir(editor);
    ASSERT_NE(pregunta, nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(pregunta).contains(
        u"Se firma sola con tu firma electrónica de este aparato."_qs));
    requerido<QPushButton>(pregunta, "receta-emitir-si")->click();
    // The dialog belongs to the editor's window, so the base overload is called with that window.
    QWidget* pin = ConFirma::dialogoDePin(editor->window());
    ASSERT_NE(pin, nullptr);
    QTest::keyClick(pin, Qt::Key_Escape);
    // The editor stays busy through the issue and the signing, so the message is read only once
    // both are over.
    ASSERT_TRUE(con_sesion::hasta([&] { return !editor->ocupado(); }));
    // Cancelling the PIN does not undo the issue. The prescription keeps its number and can be
    // signed later, which is why the block must offer the button again.
    EXPECT_EQ(snackDe(editor),
              u"Receta N.º 000042 emitida, sin firmar. Puedes firmarla después."_qs);
    EXPECT_TRUE(subidas().empty());
    // The issued prescription shows its signature block, with signing here offered.
    ASSERT_TRUE(waitFor([&] { return visibleEn(editor, "receta-firma") != nullptr; }));
    EXPECT_NE(visibleEn(editor, "receta-firmar-aqui"), nullptr);
    requerido<QToolButton>(editor, "receta-cerrar")->click();
    EXPECT_TRUE(pagina.resultado()) << "the issue changed the file";
}

// The record's PDF from the file: the choice, the download, the signed copy and the viewer.
class PdfDeLaFichaTest : public FirmarAquiTest {
protected:
    // Serves the three requests of a record's PDF: the patient, the POST that answers with the
    // file's address, and the file. It returns once the record has loaded. The window's layout
    // takes ownership of the widget, so callers must not delete the pointer.
    FichaClinica* ficha() {
        e.server.on("GET", "/api/admin/historia/pacientes/hc-1",
                    Respuesta{.body = R"({"data":{"paciente":{"id":"hc-1","nombre":"Marta Yánez",)"
                                      R"("cedula":"1710034065","tipoDocumento":"cedula"}}})"});
        e.server.on("POST", "/api/admin/historia/pacientes/hc-1/pdf",
                    Respuesta{.body = R"({"data":{"url":"/f/hc-1.pdf"}})"});
        Respuesta archivo{.body = "%PDF-1.7\nla historia\n%%EOF\n",
                          .contentType = "application/pdf"};
        // The viewer takes its title from this file name, and the online test compares it.
        archivo.headers.emplace_back("Content-Disposition",
                                     R"(attachment; filename="historia-clinica.pdf")");
        e.server.on("GET", "/f/hc-1.pdf", archivo);
        ServiciosDeHistoria s = servicios();
        // The lock and the preferences are what the screen needs to find a saved signature and to
        // ask for its PIN.
        s.candado = &candado;
        s.preferencias = &preferencias;
        auto* f = new FichaClinica(s, u"hc-1"_qs, std::nullopt);
        ventana->layout()->addWidget(f);
        f->show();
        EXPECT_TRUE(con_sesion::hasta([&] { return f->ficha() && !f->cargando(); }));
        return f;
    }

    // Takes the whole record in the choice dialog, the copy signed when a signature is held.
    void descargar() {
        // A failed ASSERT leaves just this helper, not the test that called it; the test goes on
        // and fails at its next step.
        AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "pdf-elegir");
        ASSERT_NE(hoja, nullptr);
        requerido<QPushButton>(hoja, "pdf-descargar")->click();
    }

    // The viewer's title once it shows; it is closed again so the PDF's task ends.
    std::optional<QString> visto() {
        // Gives nullopt when no viewer shows in time. The name is read from the tooltip, which is
        // HTML, so it is turned into plain text first, and before the click, since closing the
        // viewer may destroy the label.
        QLabel* titulo = nullptr;
        if (!waitFor([&] {
                titulo = visibleEn<QLabel>(ventana.get(), "visor-pdf-titulo");
                return titulo != nullptr;
            })) {
            return std::nullopt;
        }
        const QString nombre = QTextDocumentFragment::fromHtml(titulo->toolTip()).toPlainText();
        requerido<QToolButton>(titulo->window(), "visor-pdf-cerrar")->click();
        return nombre;
    }
};

TEST_F(PdfDeLaFichaTest, ARefusedOrUnusableSignatureOpensNoCopy) {
    e.reloj.setNow(ahora);
    const QDateTime ayer = QDateTime::currentDateTimeUtc().addDays(-1);
    const QByteArray vencido = certificadoDeAna(ayer.toString(u"yyMMddHHmmss'Z'").toLatin1());
    const QString motivo =
        motivoParaNoCargar(CertificadoFirma::leer(vencido), ahora).value_or(QString());
    struct Caso {
        const char* nombre;
        QByteArray certificado;
        QString mensaje;
    };
    // A cancelled PIN gives the bare sentence, while an unusable certificate adds its reason after
    // a colon.
    const Caso casos[] = {
        {"PIN cancelled", certificadoDeAna(), u"No se firmó la copia."_qs},
        {"expired yesterday", vencido, u"No se firmó la copia: "_qs + motivo},
    };
    FichaClinica* f = ficha();
    const QString marca = conPin();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each pass overwrites the profile of u-1. The PIN and its mark stay the same, so only the
        // certificate differs between the two cases.
        FirmaGuardada(kAlias, {c.certificado}, false, true, ProteccionDeFirma::pin, marca)
            .guardarPara(preferencias, u"u-1"_qs);
        EnMarcha<void> pdf(f->pdf());
        descargar();
        if (c.certificado != vencido) {
            QWidget* pin = dialogoDePin();
            ASSERT_NE(pin, nullptr);
            QTest::keyClick(pin, Qt::Key_Escape);
        } else {
            EXPECT_EQ(visibleEn(ventana.get(), "pin-una-vez"), nullptr) << "refused before asking";
        }
        // The task must end before the message bar is read, because the message belongs to its
        // outcome.
        pdf.resultado();
        EXPECT_EQ(snackDe(ventana.get()), c.mensaje);
        EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get())) << "a failure, not a success";
        // The unsigned copy must not open in place of the signed one that was asked for.
        EXPECT_EQ(visibleEn(ventana.get(), "visor-pdf-titulo"), nullptr);
    }
    // The copy was asked of the server as one to be signed.
    QStringList pedidos;
    for (const Peticion& p : e.server.peticiones()) {
        if (p.method == "POST" && p.path == "/api/admin/historia/pacientes/hc-1/pdf") {
            pedidos << QString::fromStdString(p.body);
        }
    }
    // Two entries, one per case: the expired certificate is refused only after the server has been
    // asked for the copy. Both bodies mark the copy as one to be signed.
    EXPECT_EQ(pedidos, QStringList({u"{\"paraFirmar\":true}"_qs, u"{\"paraFirmar\":true}"_qs}));
}

TEST_F(PdfDeLaFichaTest, WithoutASignatureTheDownloadOpensAndOfflineTheDeviceDrawsIt) {
    FichaClinica* f = ficha();
    // No profile was saved for the account, so the download goes straight to the viewer with no
    // PIN dialog in between.
    EnMarcha<void> enLinea(f->pdf());
    descargar();
    EXPECT_EQ(visto(), u"historia-clinica.pdf"_qs);
    enLinea.resultado();

    e.server.bajar();
    EnMarcha<void> sinConexion(f->pdf());
    descargar();
    const std::optional<QString> nombre = visto();
    ASSERT_TRUE(nombre);
    // The device names its own drawing, so only the extension is checked.
    EXPECT_TRUE(nombre->endsWith(u".pdf"_qs)) << nombre->toStdString();
    sinConexion.resultado();
    // Falling back to the device is not a failure, so the message bar must stay empty.
    EXPECT_TRUE(snackDe(ventana.get()).isEmpty()) << snackDe(ventana.get()).toStdString();
}

}  // namespace prueba_firmar_aqui

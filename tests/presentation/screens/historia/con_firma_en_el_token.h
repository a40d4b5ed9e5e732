#pragma once

// The device lock of con_firma.h with a real signature: the test files' .p12 imported into a
// fresh user token, its key used over the host's channel, and saved as the account's profile
// (PIN 123456, signing by itself). The cases share the token: their target takes
// LOCK token_de_firma.

#include "core/firma/firma_del_aparato.h"
#include "core/firma/firma_guardada.h"

#include "archivos_de_firma.h"
#include "con_firma.h"
#include "in_process_messenger.h"
#include "llavero.h"
#include "method_channel.h"
#include "secure_storage/secret_service_storage.h"
#include "signing_channel.h"
#include "signing_store.h"
#include "softhsm_token.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

// As the host's main does: the module's configuration is named before any thread starts.
inline const bool kEntornoDeFirmaListo = (prepareSigningEnvironment(), true);

class ConFirmaEnElToken : public ConFirma {
protected:
    void SetUp() override {
        ConFirma::SetUp();
        SALTAR_SIN_LLAVERO();
        ASSERT_TRUE(kEntornoDeFirmaListo);
        ASSERT_TRUE(QDir(tokenPlace().folder).removeRecursively());
        ASSERT_TRUE(archivos.listo()) << archivos.error().toStdString();
        canal = openSigningChannel(mensajero, std::make_shared<SigningStore>(llavero));
        const ImportResult importada =
            SigningStore(llavero).importPfx(archivos.bytes("firma.p12"), kClave);
        ASSERT_TRUE(importada.error.empty()) << importada.error;
        QList<QByteArray> cadena;
        for (const std::vector<uint8_t>& der : importada.chain) {
            cadena.append(
                QByteArray(reinterpret_cast<const char*>(der.data()), qsizetype(der.size())));
        }
        FirmaDelAparato::usarMensajero(&mensajero);
        // The certificate was made this second; the screens check it on their clock.
        e.reloj.setNow(QDateTime::currentDateTimeUtc().addSecs(60));
        const QString marca = conPin();
        FirmaGuardada(QString::fromStdString(importada.alias), cadena, false, true,
                      ProteccionDeFirma::pin, marca)
            .guardarPara(preferencias, QStringLiteral("u-1"));
    }

    void TearDown() override {
        FirmaDelAparato::usarMensajero(nullptr);
        ConFirma::TearDown();
    }

    ArchivosDeFirma archivos;
    SecretServiceStorage llavero;
    InProcessMessenger mensajero;
    std::unique_ptr<MethodChannel> canal;
};

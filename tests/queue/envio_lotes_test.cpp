// How much of the queue one send carries, and what a refused send does to the next ones: on
// a real database file, with the server's answers given directly.
#include <gtest/gtest.h>

#include "core/conversiones.h"
#include "queue/cola_comunicaciones.h"
#include "queue/envio_lotes.h"
#include "queue/registros_fallidos.h"
#include "support/base_prueba.h"

namespace {

const QString kServidor = QStringLiteral("000000000000000");

class EnvioDeLotes : public ::testing::Test {
 protected:
  // Queues n records for the central server whose Campo1 holds `bytes` characters.
  std::vector<int32_t> encolar(int n, int bytes) {
    std::vector<int32_t> ids;
    for (int i = 0; i < n; ++i) {
      base_.dao().comandoDatos(QStringLiteral("INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado, "
                                              "Campo1) VALUES (2, 6, ?, ?, 'A', FALSE, ?)"),
                               {Variant(base_.sitio()), Variant(kServidor), Variant(QString(bytes, QLatin1Char('a' + i % 26)))});
      ids.push_back(vb::CLng(base_.dao().Query(QStringLiteral("SELECT MAX(id) AS m FROM COMUNICACIONES"))->value(QStringLiteral("m"))));
    }
    return ids;
  }
  std::vector<int32_t> enviar() {
    texto_ = envio_.siguienteLote();
    return envio_.idsEnviados();
  }

  prueba::BasePrueba base_;
  RelojFijo reloj_;
  ColaComunicaciones cola_{base_.dao()};
  RegistrosFallidos fallidos_{base_.dao()};
  EnvioPorLotes envio_{cola_, fallidos_, base_.avisos(), reloj_};
  QString texto_;
};

TEST_F(EnvioDeLotes, ElLoteNoPasaDelTopeDeBytes) {
  encolar(30, 100 * 1000);
  envio_.setMaximoBytes(1024 * 1024);
  const auto ids = enviar();
  EXPECT_LE(texto_.size(), 1024 * 1024);
  EXPECT_GE(ids.size(), 2u);
  EXPECT_LT(ids.size(), 11u);
  // A server that announces less is believed.
  envio_.anunciarLimite(300 * 1000);
  EXPECT_LE(enviar().size(), 2u);
  EXPECT_LE(texto_.size(), 300 * 1000);
}

TEST_F(EnvioDeLotes, RechazosPartenElLoteHastaApartarAlCulpable) {
  const auto ids = encolar(8, 10);
  EXPECT_EQ(enviar().size(), 8u);
  // Not about the batch: sent again unchanged.
  for (int codigo : {500, 503, 401, 403, 404, 429}) {
    envio_.respuesta(codigo, QStringLiteral("no"));
    EXPECT_EQ(enviar().size(), 8u) << codigo;
  }
  // A refusal halves the batches down to one record, which is then set aside.
  for (size_t esperado : {4u, 2u, 1u}) {
    envio_.respuesta(400, QStringLiteral("error=malformed JSON"));
    EXPECT_EQ(enviar().size(), esperado);
  }
  envio_.respuesta(400, QStringLiteral("error=malformed JSON"));
  const auto lista = fallidos_.listar();
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].id, ids[0]);
  EXPECT_TRUE(lista[0].apartado);
  EXPECT_EQ(lista[0].tipo, RegistrosFallidos::kEnviar);
  EXPECT_TRUE(lista[0].ultimoError.contains(QStringLiteral("HTTP 400: error=malformed JSON")));
  // The records after it go out, and accepted sends let the batch grow back.
  EXPECT_EQ(enviar(), std::vector<int32_t>{ids[1]});
  envio_.respuesta(200, QString());
  EXPECT_EQ(enviar().size(), 2u);
  envio_.respuesta(200, QString());
  EXPECT_EQ(enviar().size(), 4u);
  EXPECT_EQ(enviar().front(), ids[1]);

  // Back in the queue after --retry.
  EXPECT_EQ(fallidos_.reintentar(ids[0]), 1);
  EXPECT_EQ(enviar().front(), ids[0]);
}

TEST_F(EnvioDeLotes, UnRegistroMayorQueElTopeSeApartaYLosDemasSalen) {
  const auto pequenos = encolar(1, 10);
  const auto grande = encolar(1, 300 * 1000);
  const auto despues = encolar(2, 10);
  envio_.setMaximoBytes(100 * 1000);
  EXPECT_EQ(enviar(), (std::vector<int32_t>{pequenos[0]}));  // the large one does not fit beside it
  envio_.respuesta(200, QString());
  base_.dao().comando(QStringLiteral("UPDATE COMUNICACIONES SET Enviado = TRUE WHERE id = %1").arg(pequenos[0]));
  EXPECT_EQ(enviar(), despues);
  ASSERT_EQ(fallidos_.listar().size(), 1u);
  EXPECT_EQ(fallidos_.listar()[0].id, grande[0]);
  EXPECT_TRUE(base_.avisos().consolaContiene(QStringLiteral("Registro %1 apartado sin enviar").arg(grande[0])));
  // A 413 for a batch teaches the size the server takes.
  envio_.respuesta(413, QStringLiteral("error=too large"));
  EXPECT_EQ(enviar().size(), 1u);
}

}  // namespace

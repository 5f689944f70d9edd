// Messages on a real database file: a chat line stored and queued together, support
// requests, and the list of the latest chat lines.
#include <gtest/gtest.h>

#include "db/conexion.h"
#include "core/errores.h"
#include "queue/cola_comunicaciones.h"
#include "queue/filas_prueba.h"
#include "queue/mensajes.h"
#include "support/base_prueba.h"

using prueba::comunicaciones;
using prueba::contarComunicaciones;
using prueba::leerFilas;

namespace {

class Mensajes : public ::testing::Test {
 protected:
  prueba::BasePrueba base_;
  ColaComunicaciones cola_{base_.dao()};
  ServicioMensajes mensajes_{base_.dao(), cola_};
};

TEST_F(Mensajes, LineaDeChatSeGuardaYSeEncolaConSusApostrofos) {
  mensajes_.setMensaje(QStringLiteral("¿Llegó el pedido de D'Angelo?"));

  const auto locales = leerFilas(base_.dao(), QStringLiteral("SELECT * FROM MENSAJE"));
  ASSERT_EQ(locales.size(), 1u);
  EXPECT_EQ(locales[0].at("mensaje"), "¿Llegó el pedido de D'Angelo?");
  EXPECT_EQ(locales[0].at("destino"), "SERVIDOR");
  EXPECT_EQ(locales[0].at("origen"), "LOCAL");
  EXPECT_EQ(locales[0].at("prioridad"), "-2");

  const auto filas = comunicaciones(base_.dao());
  ASSERT_EQ(filas.size(), 1u);
  EXPECT_EQ(filas[0].at("servicio"), "2");
  EXPECT_EQ(filas[0].at("tabla"), "14");
  EXPECT_EQ(filas[0].at("origen"), base_.sitio());
  EXPECT_EQ(filas[0].at("destino"), "000000000000000");
  EXPECT_EQ(filas[0].at("funcion"), "A");
  EXPECT_EQ(filas[0].at("campo1"), "¿Llegó el pedido de D'Angelo?");
  EXPECT_EQ(filas[0].at("campo2"), "CHAT");
  EXPECT_EQ(filas[0].at("campo3"), "LOCAL");
  EXPECT_EQ(filas[0].at("campo4"), "1");
}

TEST_F(Mensajes, LineaDeChatQueNoSePuedeEncolarTampocoSeGuarda) {
  base_.dao().conexion().ejecutarGuion(QStringLiteral(
      "CREATE TRIGGER SIN_COLA BEFORE INSERT ON COMUNICACIONES BEGIN SELECT RAISE(ABORT, 'cola llena'); END"));
  EXPECT_THROW(mensajes_.setMensaje(QStringLiteral("hola")), ErrorVB);
  EXPECT_TRUE(leerFilas(base_.dao(), QStringLiteral("SELECT * FROM MENSAJE")).empty());
}

TEST_F(Mensajes, SolicitudDeSoporteEncolaCuatroValoresONada) {
  mensajes_.setEMailSoporte(QStringLiteral("Ana"), QString(), QStringLiteral("555"));
  EXPECT_EQ(contarComunicaciones(base_.dao()), 0);

  mensajes_.setEMailSoporte(QStringLiteral("O'Hara"), QStringLiteral("La caja no abre"), QStringLiteral("555-12"));
  const auto filas = comunicaciones(base_.dao());
  ASSERT_EQ(filas.size(), 1u);
  EXPECT_EQ(filas[0].at("servicio"), "4");
  EXPECT_EQ(filas[0].at("tabla"), "20");
  EXPECT_EQ(filas[0].at("destino"), "000000000000000");
  EXPECT_EQ(filas[0].at("campo1"), "O'Hara");
  EXPECT_EQ(filas[0].at("campo2"), "La caja no abre");
  EXPECT_EQ(filas[0].at("campo3"), base_.dao().getNombreCliente());
  EXPECT_EQ(filas[0].at("campo4"), "555-12");
}

TEST_F(Mensajes, ListaTieneLasQuinceLineasDeChatMasRecientes) {
  for (int i = 1; i <= 20; ++i)
    base_.dao().comando(QStringLiteral("INSERT INTO MENSAJE (Mensaje, Origen, PRIORIDAD, Fecha) VALUES (?, 'SERVIDOR', -2, ?)"),
                        {QStringLiteral("m%1").arg(i), Variant(QDateTime(QDate(2026, 12, i), QTime(9, 30)))});
  base_.dao().comando(QStringLiteral("INSERT INTO MENSAJE (Mensaje, PRIORIDAD) VALUES ('otra conversación', 0)"));
  base_.dao().comando(QStringLiteral("UPDATE MENSAJE SET Fecha = NULL, Mensaje = NULL, Origen = NULL WHERE id = 20"));

  const QList<clsMensaje> lista = mensajes_.getListaMensajes();
  ASSERT_EQ(lista.size(), 15);
  for (int k = 0; k < 15; ++k) EXPECT_EQ(lista[k].getId(), 20 - k);
  EXPECT_EQ(lista[0].getMensaje(), "");
  EXPECT_EQ(lista[0].getOrigen(), "");
  EXPECT_EQ(lista[0].Fecha(), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
  EXPECT_EQ(lista[1].getMensaje(), "m19");
  EXPECT_EQ(lista[1].getOrigen(), "SERVIDOR");
  EXPECT_EQ(lista[1].Fecha().date(), QDate(2026, 12, 19));
  EXPECT_EQ(base_.avisos().eventosProcesados, 1);
}

TEST_F(Mensajes, ListaVaciaSinLineasDeChat) { EXPECT_TRUE(mensajes_.getListaMensajes().isEmpty()); }

}  // namespace

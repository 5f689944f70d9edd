// Writing change records on a real database file: row images, whole result sets, request
// records and service requests, with the values that break SQL text when pasted carelessly.
#include <gtest/gtest.h>

#include "core/errores.h"
#include "queue/cola_comunicaciones.h"
#include "queue/filas_prueba.h"
#include "support/base_prueba.h"

using prueba::comunicaciones;
using prueba::contarComunicaciones;

namespace {

const QString kServidor = QStringLiteral("000000000000000");

class EscrituraCola : public ::testing::Test {
 protected:
  void SetUp() override {
    // The YESNO column and the nullable TEXT column let tests check how booleans and nulls are
    // written.
    base_.dao().comando(QStringLiteral("CREATE TABLE PRUEBA (N INTEGER, T TEXT(50), B YESNO, X TEXT(50))"));
  }
  // Values are pasted as SQL text, so callers escape apostrophes themselves, as in O''Brien.
  void fila(const QString& valores) {
    base_.dao().comando(QStringLiteral("INSERT INTO PRUEBA (N, T, B, X) VALUES (") + valores + QStringLiteral(")"));
  }
  db::RecordsetPtr prueba() { return base_.dao().Query(QStringLiteral("SELECT * FROM PRUEBA ORDER BY N")); }

  prueba::BasePrueba base_;
  ColaComunicaciones cola_{base_.dao()};
};

TEST_F(EscrituraCola, ImagenDeFilaLlevaTextosIntactosYNuncaBooleanosNiNulos) {
  fila(QStringLiteral("5, 'O''Brien', TRUE, NULL"));
  db::RecordsetPtr rs = prueba();
  // Writes the current row as a change record for table 6, addressed to the server.
  cola_.setComunicacionFila(*rs, 6, QStringLiteral("A"), kServidor);

  const auto filas = comunicaciones(base_.dao());
  ASSERT_EQ(filas.size(), 1u);
  const auto& r = filas[0];
  EXPECT_EQ(r.at("servicio"), "2");
  EXPECT_EQ(r.at("tabla"), "6");
  EXPECT_EQ(r.at("origen"), base_.sitio());
  EXPECT_EQ(r.at("destino"), kServidor);
  EXPECT_EQ(r.at("funcion"), "A");
  EXPECT_EQ(r.at("enviado"), "False");
  EXPECT_EQ(r.at("campo1"), "5");
  EXPECT_EQ(r.at("campo2"), "O'Brien");
  // The boolean TRUE and the null X both come out as empty text, not as True or <null>.
  EXPECT_EQ(r.at("campo3"), "");
  EXPECT_EQ(r.at("campo4"), "");
  // The cursor stays on the row it was given.
  EXPECT_FALSE(rs->eof());
  EXPECT_EQ(vb::CLng(rs->value(QStringLiteral("N"))), 5);
}

TEST_F(EscrituraCola, ImagenDeFilaSinFilaODestinoNoEscribeNada) {
  db::RecordsetPtr vacio = prueba();
  // An empty recordset has no current row, so nothing is written. The same holds for the empty
  // destination below.
  cola_.setComunicacionFila(*vacio, 6, QStringLiteral("A"), kServidor);
  fila(QStringLiteral("1, 'x', FALSE, 'y'"));
  db::RecordsetPtr rs = prueba();
  cola_.setComunicacionFila(*rs, 6, QStringLiteral("A"), QString());
  EXPECT_EQ(contarComunicaciones(base_.dao()), 0);
}

TEST_F(EscrituraCola, ImagenDeFilaDeMasDeCuarentaCamposFallaYNoEscribeNada) {
  QString columnas;
  for (int i = 1; i <= 41; ++i) columnas += (i > 1 ? QStringLiteral(", ") : QString()) + QStringLiteral("C%1 INTEGER").arg(i);
  // 41 columns, one more than Campo1 to Campo40 can hold.
  base_.dao().comando(QStringLiteral("CREATE TABLE ANCHA (") + columnas + QStringLiteral(")"));
  base_.dao().comando(QStringLiteral("INSERT INTO ANCHA (C1) VALUES (1)"));
  db::RecordsetPtr rs = base_.dao().Query(QStringLiteral("SELECT * FROM ANCHA"));
  // The overflow throws before anything is inserted.
  EXPECT_THROW(cola_.setComunicacionFila(*rs, 6, QStringLiteral("A"), kServidor), ErrorVB);
  EXPECT_EQ(contarComunicaciones(base_.dao()), 0);
}

TEST_F(EscrituraCola, ConjuntoEnteroVaAlServidorComoAltas) {
  fila(QStringLiteral("1, 'uno', FALSE, NULL"));
  fila(QStringLiteral("2, 'dos', FALSE, NULL"));
  fila(QStringLiteral("3, 'tres', FALSE, NULL"));
  db::RecordsetPtr rs = prueba();
  // Walks the whole set and leaves the cursor at eof, writing one add record per row in N order.
  cola_.setComunicacionTabla(*rs, 2);

  EXPECT_TRUE(rs->eof());
  const auto filas = comunicaciones(base_.dao());
  ASSERT_EQ(filas.size(), 3u);
  const char* nombres[] = {"uno", "dos", "tres"};
  for (size_t i = 0; i < filas.size(); ++i) {
    EXPECT_EQ(filas[i].at("servicio"), "2");
    EXPECT_EQ(filas[i].at("tabla"), "2");
    EXPECT_EQ(filas[i].at("funcion"), "A");
    EXPECT_EQ(filas[i].at("destino"), kServidor);
    EXPECT_EQ(filas[i].at("campo2"), nombres[i]);
  }
}

TEST_F(EscrituraCola, SolicitudNombraAlSitioSoloSiNoEsUnAlta) {
  // Without a destination nothing is written, whatever the function.
  cola_.setSolicitudIPR(1);
  cola_.setSolicitudIPR(1, QStringLiteral("E"));
  EXPECT_EQ(contarComunicaciones(base_.dao()), 0);

  cola_.setSolicitudIPR(1, QStringLiteral("A"), kServidor);
  cola_.setSolicitudIPR(2, QStringLiteral("E"), kServidor);
  const auto filas = comunicaciones(base_.dao());
  ASSERT_EQ(filas.size(), 2u);
  EXPECT_EQ(filas[0].at("servicio"), "1");
  EXPECT_EQ(filas[0].at("tabla"), "1");
  EXPECT_EQ(filas[0].at("origen"), base_.sitio());
  EXPECT_EQ(filas[0].at("destino"), kServidor);
  EXPECT_EQ(filas[0].at("funcion"), "A");
  EXPECT_EQ(filas[0].at("enviado"), "False");
  // An add request leaves Campo1 null; a delete request names this site there.
  EXPECT_EQ(filas[0].at("campo1"), "<null>");
  EXPECT_EQ(filas[1].at("tabla"), "2");
  EXPECT_EQ(filas[1].at("funcion"), "E");
  EXPECT_EQ(filas[1].at("campo1"), base_.sitio());
}

TEST_F(EscrituraCola, PeticionDeServicioGuardaSusValoresIntactos) {
  // A service request goes to the server as Servicio 4 with no function. Each value fills the next
  // Campo in order, so 12.5 reads back as 12.5, and unused fields stay null.
  cola_.setSolicitudServicio(20, {Variant("Cliente D'Angelo"), Variant("falla :: caja"), Variant(12.5), Variant("555")});
  const auto filas = comunicaciones(base_.dao());
  ASSERT_EQ(filas.size(), 1u);
  const auto& r = filas[0];
  EXPECT_EQ(r.at("servicio"), "4");
  EXPECT_EQ(r.at("tabla"), "20");
  EXPECT_EQ(r.at("origen"), base_.sitio());
  EXPECT_EQ(r.at("destino"), kServidor);
  EXPECT_EQ(r.at("funcion"), "<null>");
  EXPECT_EQ(r.at("campo1"), "Cliente D'Angelo");
  EXPECT_EQ(r.at("campo2"), "falla :: caja");
  EXPECT_EQ(r.at("campo3"), "12.5");
  EXPECT_EQ(r.at("campo4"), "555");
  EXPECT_EQ(r.at("campo5"), "<null>");
}

}  // namespace

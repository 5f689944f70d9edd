// Result sets: cursor moves and flags, fields by name and index, types and attributes, and
// updatable sets (add, edit, read-back of the auto-number key and the defaults).
#include <gtest/gtest.h>

#include "imprimir.h"

#include "core/errores.h"
#include "db/recordset.h"
#include "db/tipos_columna.h"
#include "support/base_prueba.h"

namespace {

class Recordset_ : public ::testing::Test {
 protected:
  // PSYAG holds three rows before every test: A, B and C, with NombreMunicipio MA, MB and MC. The
  // counts of 3 below rely on them.
  void SetUp() override {
    for (const char* c : {"A", "B", "C"}) dao().comando(QString("INSERT INTO PSYAG (CODIGO, NombreMunicipio) VALUES ('%1', 'M%1')").arg(c));
  }
  DAO_Conexion& dao() { return base_.dao(); }
  prueba::BasePrueba base_;
};

TEST_F(Recordset_, CursorRecorreConBofYEof) {
  // Field names match in any case through value, operator[] and fieldIndex. absolutePosition
  // counts from 0, so the third row is 2.
  auto rs = dao().Query("SELECT * FROM PSYAG ORDER BY CODIGO");
  EXPECT_EQ(rs->recordCount(), 3);
  EXPECT_FALSE(rs->bof());
  EXPECT_FALSE(rs->eof());
  EXPECT_EQ(rs->value("codigo").texto(), "A");
  rs->moveNext();
  rs->moveNext();
  EXPECT_EQ((*rs)["CODIGO"].texto(), "C");
  EXPECT_EQ(rs->absolutePosition(), 2);
  rs->moveNext();
  EXPECT_TRUE(rs->eof());
  // Moving past EOF throws, and reading a field at EOF raises 3021. movePrevious from the first
  // row lands on BOF.
  EXPECT_THROW(rs->moveNext(), ErrorVB);
  try {
    rs->value("CODIGO");
    FAIL();
  } catch (const ErrorVB& e) {
    EXPECT_EQ(e.numero(), 3021);
  }
  rs->moveFirst();
  EXPECT_EQ(rs->value("CODIGO").texto(), "A");
  rs->movePrevious();
  EXPECT_TRUE(rs->bof());
  rs->moveLast();
  EXPECT_EQ(rs->value("CODIGO").texto(), "C");
  EXPECT_EQ(rs->fieldCount(), 3);
  EXPECT_EQ(rs->fieldName(1), "NombreMunicipio");
  EXPECT_EQ(rs->fieldIndex("nombremunicipio"), 1);
  // An unknown name gives -1 from fieldIndex but an error from value.
  EXPECT_EQ(rs->fieldIndex("nada"), -1);
  try {
    rs->value("nada");
    FAIL();
  } catch (const ErrorVB& e) {
    EXPECT_EQ(e.numero(), errores::kElementoNoEncontrado);
  }
  // After close, recordCount reports -1 and a second close throws.
  rs->close();
  EXPECT_FALSE(rs->isOpen());
  EXPECT_EQ(rs->recordCount(), -1);
  EXPECT_THROW(rs->close(), ErrorVB);
}

TEST_F(Recordset_, ConjuntoVacioEstaEnBofYEof) {
  auto rs = dao().Query("SELECT * FROM PSYAG WHERE CODIGO = 'Z'");
  EXPECT_TRUE(rs->bof());
  EXPECT_TRUE(rs->eof());
  EXPECT_EQ(rs->recordCount(), 0);
}

TEST_F(Recordset_, TiposDeLosCamposSegunLaColumnaDeclarada) {
  // The day-first date text reads back as 7 December 2026, and BImp 10.5 reads back as currency in
  // ten-thousandths, 105000.
  dao().comando(
      "INSERT INTO COMANDAS (nombreproducto, cantidad, fecha, tdc, idFactura, BImp) VALUES ('x', 2, '07/12/2026', 1, 5, 10.5)");
  auto rs = dao().Query("SELECT IDCOMANDA, nombreproducto, cantidad, fecha, tdc, idFactura, BImp, detalle, 1+1 AS expr "
                        "FROM COMANDAS WHERE nombreproducto = 'x'");
  // The field type follows the declared column, while the value kind follows what is stored. The
  // NULL detalle is Nulo under adVarWChar, and the expression 1+1, which has no declared column,
  // is adVarWChar holding a Largo.
  const struct {
    const char* campo;
    int tipo;
    TipoVariant variante;
  } casos[] = {
      {"IDCOMANDA", db::adInteger, TipoVariant::Largo},   {"nombreproducto", db::adVarWChar, TipoVariant::Texto},
      {"cantidad", db::adDouble, TipoVariant::Doble},     {"fecha", db::adDate, TipoVariant::Fecha},
      {"tdc", db::adSmallInt, TipoVariant::Entero},       {"idFactura", db::adInteger, TipoVariant::Largo},
      {"BImp", db::adCurrency, TipoVariant::Moneda},      {"detalle", db::adVarWChar, TipoVariant::Nulo},
      {"expr", db::adVarWChar, TipoVariant::Largo},
  };
  for (const auto& c : casos) {
    const int i = rs->fieldIndex(c.campo);
    ASSERT_GE(i, 0) << c.campo;
    EXPECT_EQ(rs->fieldType(i), c.tipo) << c.campo;
    EXPECT_EQ(rs->fieldValue(i).tipo(), c.variante) << c.campo;
  }
  EXPECT_EQ(rs->fieldAttributes(rs->fieldIndex("IDCOMANDA")), db::kAtributosAutonumerico);
  EXPECT_NE(rs->fieldAttributes(rs->fieldIndex("cantidad")), db::kAtributosAutonumerico);
  EXPECT_EQ(rs->value("fecha"), Variant(QDate(2026, 12, 7)));
  EXPECT_EQ(rs->value("BImp"), Variant::moneda(105000));
}

TEST_F(Recordset_, AgregarEnTablaPorNombreLeeLaClaveYLosValoresPorDefecto) {
  // A bare table name opens the whole table as an updatable set. The record count of 2 after two
  // additions shows COUNICACIONES starts empty here.
  auto rs = dao().QueryUpdate("COMUNICACIONES");
  ASSERT_TRUE(rs->isOpen());
  ASSERT_TRUE(rs->updatable());
  EXPECT_EQ(rs->fieldCount(), 47);
  EXPECT_EQ(rs->fieldAttributes(0), db::kAtributosAutonumerico);
  EXPECT_EQ(rs->fieldType(0), db::adInteger);
  rs->addNew();
  rs->setValue("Servicio", Variant("1"));
  rs->setValue("Tabla", Variant::entero(2));
  rs->setValue("Origen", Variant("000000000100001"));
  // Field 4 is Destino, which is read back below as the text set here.
  rs->setValue(4, Variant("000000000000000"));
  rs->setValue("Funcion", Variant("A"));
  // After update the cursor is on the new row, which holds the generated id and the column
  // defaults, such as Enviado false. The text "1" set into Servicio comes back as entero(1).
  rs->update();
  EXPECT_FALSE(rs->eof());
  const Variant id = rs->value("id");
  EXPECT_EQ(id.tipo(), TipoVariant::Largo);
  EXPECT_GT(id.entero64(), 0);
  EXPECT_EQ(rs->value("Enviado"), Variant(false));
  EXPECT_EQ(rs->value("Servicio"), Variant::entero(1));
  rs->addNew();
  rs->setValue("Servicio", Variant::entero(2));
  rs->update();
  // Each new row's auto-number is the previous one plus 1.
  EXPECT_EQ(rs->value("id").entero64(), id.entero64() + 1);
  EXPECT_EQ(rs->recordCount(), 2);
  rs->moveLast();
  EXPECT_EQ(rs->value("Servicio"), Variant::entero(2));
  // The auto-number field cannot be set.
  EXPECT_THROW(rs->setValue("id", Variant(int32_t{5})), ErrorVB);
  auto leido = dao().Query("SELECT * FROM COMUNICACIONES WHERE Servicio = 1");
  EXPECT_EQ(leido->value("Destino").texto(), "000000000000000");
}

TEST_F(Recordset_, EditarUnaFilaDeUnaConsultaActualizable) {
  // The lower-case 'b' finds row B. setValue on the current row enters edit mode with no separate
  // call, and update writes the change to the table.
  auto rs = dao().QueryUpdate("select * from PSYAG where CODIGO = 'b'");
  ASSERT_TRUE(rs->updatable());
  ASSERT_FALSE(DAO_Conexion::RsVacio(rs));
  rs->setValue("NombreDpto", Variant("Antioquia"));
  EXPECT_TRUE(rs->editando());
  rs->update();
  EXPECT_EQ(rs->value("NombreDpto").texto(), "Antioquia");
  EXPECT_EQ(dao().Query("SELECT NombreDpto FROM PSYAG WHERE CODIGO = 'B'")->value("NombreDpto").texto(), "Antioquia");
  // The other two rows still have a NULL NombreDpto, so only row B changed.
  EXPECT_EQ(dao().Query("SELECT COUNT(*) AS n FROM PSYAG WHERE NombreDpto IS NULL")->value("n").entero64(), 2);
  // Moving saves a pending change, as ADO does.
  auto todos = dao().QueryUpdate("SELECT * FROM CXPG ORDER BY IDCOMANDA");
  todos->addNew();
  todos->setValue("Valor", Variant(-120.0));
  // The date text is stored and read back as a date, day first.
  todos->setValue("Fecha", Variant("07/12/2026"));
  todos->update();
  todos->moveLast();
  EXPECT_EQ(todos->value("Valor"), Variant(-120.0));
  EXPECT_EQ(todos->value("Fecha"), Variant(QDate(2026, 12, 7)));
}

TEST_F(Recordset_, CancelarYConjuntosDeSoloLectura) {
  auto rs = dao().QueryUpdate("PSYAG");
  rs->addNew();
  rs->setValue("CODIGO", Variant("Z"));
  // cancelUpdate drops the added row, leaving only the three rows from SetUp.
  rs->cancelUpdate();
  EXPECT_EQ(rs->recordCount(), 3);
  auto ro = dao().Query("SELECT * FROM PSYAG");
  try {
    // A set from Query is read-only, so addNew raises 3251.
    ro->addNew();
    FAIL();
  } catch (const ErrorVB& e) {
    EXPECT_EQ(e.numero(), 3251);
  }
}

TEST_F(Recordset_, ConjuntoUsadoTrasCerrarLaConexionDaError) {
  auto rs = dao().QueryUpdate("PSYAG");
  // The set outlives the disconnect, and using it afterwards throws.
  dao().desconectar();
  EXPECT_THROW(rs->recordCount(), ErrorVB);
}

}  // namespace

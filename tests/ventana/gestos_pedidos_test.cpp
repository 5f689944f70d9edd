// The pending delivery orders window on a real database file, driven through its widgets.
#include <gtest/gtest.h>

#include <QLocale>

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <memory>

#include "core/conversiones.h"
#include "core/valores_programa.h"
#include "db/dao_conexion.h"
#include "orders/frm_gestos_pedidos.h"
#include "support/base_prueba.h"
#include "support/fakes.h"

namespace {

// Tests the pending delivery orders window by writing COMANDAS rows through the DAO, building the
// window, then reading its tables and labels by object name and clicking its buttons. SetUp gives
// each test a fresh prueba::BasePrueba and a fixed working date, and the window is built only in
// abrir(), so rows inserted before that call show in its first listing. Outcomes are checked on
// the widgets and by counting rows with SQL. The failure test changes valores_ after abrir() and
// expects the next click to see the change.
class VentanaPedidos : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = std::make_unique<prueba::BasePrueba>();
    // Working date given to the window; the failure test swaps it for an unparseable value to make
    // a statement fail.
    valores_.fechaTrabajo = QStringLiteral("2026-12-07");
  }

  DAO_Conexion& dao() { return base_->dao(); }
  AvisosDePrueba& avisos() { return base_->avisos(); }

  // Inserts one order line with fixed client data; quantity and value are passed negative, and the
  // window shows them without sign (-1 shows as "1"). The listing only takes rows whose estado is
  // "Espera".
  void lineaEspera(const QString& mesa, const QString& producto, double cantidad, double valor,
                   const QString& estado = QStringLiteral("Espera")) {
    dao().comandoDatos(
        "INSERT INTO COMANDAS (idmesa, nombreproducto, cantidad, valor, estado, concepto, ClienteNombre, "
        "ClienteDireccion, ClienteTelefono) VALUES (?, ?, ?, ?, ?, 'Ventas', 'ANA', 'CALLE 5', '3001112233')",
        {Variant(mesa), Variant(producto), Variant(cantidad), Variant(valor), Variant(estado)});
  }

  // Rows must be inserted before this call to appear in the window's first listing; calling it
  // again replaces the window.
  void abrir() { ventana_ = std::make_unique<frmGestosPedidos>(dao(), valores_, reloj_, avisos()); }
  template <typename T>
  T* hijo(const char* nombre) {
    // Records a non-fatal failure naming the widget when no child has that object name, and
    // returns null.
    T* w = ventana_->findChild<T*>(QString::fromLatin1(nombre));
    EXPECT_NE(w, nullptr) << nombre;
    return w;
  }
  QTableWidget* pedidos() { return hijo<QTableWidget>("msgPedidos"); }
  QTableWidget* lineas() { return hijo<QTableWidget>("msgPedido"); }
  // Returns empty text for a cell with no item instead of dereferencing null.
  QString celda(QTableWidget* t, int f, int c) { return t->item(f, c) ? t->item(f, c)->text() : QString(); }
  // Selects the order listed as "Domicilio n".
  void seleccionar(int n) {
    // Matches on the visible label in column 1; setting the current cell is what makes the window
    // load that order (mesaSeleccionada() is set afterwards).
    for (int f = 0; f < pedidos()->rowCount(); ++f)
      if (celda(pedidos(), f, 1) == QStringLiteral("Domicilio %1").arg(n)) {
        pedidos()->setCurrentCell(f, 1);
        return;
      }
    // FAIL() only leaves this helper, so the calling test carries on after the failure is
    // recorded.
    FAIL() << "no se lista el domicilio " << n;
  }
  int contar(const QString& sql) {
    // Reads the first field of the first result row as an integer, so it is meant for COUNT(*)
    // queries.
    auto rs = dao().Query(sql);
    return vb::CLng(rs->fieldValue(0));
  }
  int impresiones() { return contar("SELECT COUNT(*) FROM COMANDAS WHERE nombreproducto = 'Impresion Cuenta'"); }

  // Fixed clock; its 21:05:00 shows up as hora on the print row written by a confirmation.
  RelojFijo reloj_{QDateTime(QDate(2026, 12, 7), QTime(21, 5, 0), Qt::UTC)};
  ValoresPrograma valores_;
  std::unique_ptr<prueba::BasePrueba> base_;
  std::unique_ptr<frmGestosPedidos> ventana_;
};

// "Barra" has no numeric mesa and "2004" is not in "Espera", so only two orders list. Mesa 2007
// lists as "Domicilio 7" and 2003 as "Domicilio 3", with the mesa in hidden column 0. Rows are
// sorted because listing order is not checked.
TEST_F(VentanaPedidos, ListaLosDomiciliosEnEsperaConMesaNumerica) {
  lineaEspera("2007", "Hamburguesa", -1, -120);
  lineaEspera("2003", "Gaseosa", -2, -30);
  lineaEspera("Barra", "Cafe", -1, -5);
  lineaEspera("2004", "Postre", -1, -9, "Pendiente");
  abrir();
  EXPECT_EQ(ventana_->windowTitle(), "Gestos de Pedidos");
  EXPECT_FALSE(ventana_->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  ASSERT_EQ(pedidos()->rowCount(), 2);
  EXPECT_TRUE(pedidos()->isColumnHidden(0));
  QStringList listados;
  for (int f = 0; f < 2; ++f) listados << celda(pedidos(), f, 0) + "|" + celda(pedidos(), f, 1);
  listados.sort();
  EXPECT_EQ(listados, QStringList({"2003|Domicilio 3", "2007|Domicilio 7"}));
  EXPECT_EQ(hijo<QLabel>("Label4")->text(), "Lista Pedidos");
  EXPECT_EQ(hijo<QPushButton>("cmdConfirar")->text(), "Confirmar");
  EXPECT_EQ(hijo<QPushButton>("cmdRes")->text(), "Cancelar");
}

TEST_F(VentanaPedidos, SeleccionarMuestraClienteLineasSinSignoYTotal) {
  // Amounts follow the locale; this test reads them in English.
  const QLocale anterior;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  lineaEspera("2007", "Hamburguesa", -1, -1200);
  lineaEspera("2007", "Gaseosa", -2, -34.5);
  // This row has no cantidad. The total 1200 + 34.5 = 1234.50 shows its -99 is not added, and row
  // 2 of the lines table has no product text.
  dao().comando("INSERT INTO COMANDAS (idmesa, nombreproducto, valor, estado, concepto) "
                "VALUES ('2007', 'Nota sin cantidad', -99, 'Espera', 'Ventas')");
  abrir();
  seleccionar(7);
  EXPECT_EQ(ventana_->mesaSeleccionada(), "2007");
  EXPECT_EQ(hijo<QLabel>("lblNombre")->text(), "ANA");
  EXPECT_EQ(hijo<QLabel>("lblDireccion")->text(), "CALLE 5");
  EXPECT_EQ(hijo<QLabel>("lblTelefono")->text(), "3001112233");
  QTableWidget* t = lineas();
  ASSERT_EQ(t->rowCount(), 4);
  EXPECT_EQ(t->horizontalHeaderItem(0)->text(), "Cantidad");
  EXPECT_EQ(t->horizontalHeaderItem(2)->text(), "Valor");
  EXPECT_EQ(celda(t, 0, 0), "1");
  EXPECT_EQ(celda(t, 0, 1), "Hamburguesa");
  EXPECT_EQ(celda(t, 0, 2), "1,200.00");
  EXPECT_EQ(celda(t, 1, 0), "2");
  EXPECT_EQ(celda(t, 1, 2), "34.50");
  EXPECT_TRUE(celda(t, 2, 1).isEmpty());
  EXPECT_EQ(celda(t, 3, 1), "TOTAL");
  EXPECT_EQ(celda(t, 3, 2), "1,234.50");
  EXPECT_TRUE(avisos().mensajes.empty());
  QLocale::setDefault(anterior);
}

TEST_F(VentanaPedidos, ImportesEnElFormatoDelIdioma) {
  struct Caso {
    QLocale idioma;
    const char* esperado;
  };
  const Caso casos[] = {{QLocale(QLocale::English, QLocale::UnitedStates), "1,234.50"},
                        {QLocale(QLocale::Spanish, QLocale::Colombia), "1.234,50"}};
  const QLocale anterior;
  for (const auto& c : casos) {
    QLocale::setDefault(c.idioma);
    // formatoNumero is static and follows the default locale: 1234.5 gives "1,234.50" in en_US and
    // "1.234,50" in es_CO, always with two decimals.
    EXPECT_EQ(frmGestosPedidos::formatoNumero(1234.5), QString::fromUtf8(c.esperado)) << c.idioma.name().toStdString();
  }
  QLocale::setDefault(anterior);
}

TEST_F(VentanaPedidos, ConfirmarCambiaSoloLasLineasEnEsperaYPideLaImpresion) {
  lineaEspera("2007", "Hamburguesa", -1, -120);
  lineaEspera("2007", "Gaseosa", -1, -30);
  // A line already "Cancelado" on the same mesa and a line on another mesa must come through the
  // confirmation unchanged.
  lineaEspera("2007", "Anterior", -1, -10, "Cancelado");
  lineaEspera("2008", "Otra", -1, -10);
  abrir();
  seleccionar(7);
  // An order that arrives while the window is open shows after the next reload.
  lineaEspera("2009", "Nueva", -1, -10);
  hijo<QPushButton>("cmdConfirar")->click();

  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE idmesa = '2007' AND estado = 'Pendiente'"), 2);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE idmesa = '2007' AND estado = 'Cancelado'"), 1);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE idmesa = '2008' AND estado = 'Espera'"), 1);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE idmesa = '2007' AND nombreproducto = 'Impresion Cuenta' AND "
                   "concepto = 'Impresion' AND mesero = 'Cliente Domicilios' AND ImprM = 'X' AND hora = '21:05:00'"),
            1);
  // After confirming, the selection, client labels and lines table are cleared and the list is
  // reloaded without mesa 2007.
  EXPECT_TRUE(ventana_->mesaSeleccionada().isEmpty());
  EXPECT_TRUE(hijo<QLabel>("lblNombre")->text().isEmpty());
  EXPECT_EQ(lineas()->rowCount(), 0);
  QStringList listados;
  for (int f = 0; f < pedidos()->rowCount(); ++f) listados << celda(pedidos(), f, 1);
  listados.sort();
  EXPECT_EQ(listados, QStringList({"Domicilio 8", "Domicilio 9"}));
}

TEST_F(VentanaPedidos, RechazarNoPideImpresion) {
  lineaEspera("2007", "Hamburguesa", -1, -120);
  abrir();
  seleccionar(7);
  hijo<QPushButton>("cmdRes")->click();
  // Rejecting marks the lines "Rechazado", writes no print row and reloads the list, which is then
  // empty.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE idmesa = '2007' AND estado = 'Rechazado'"), 1);
  EXPECT_EQ(impresiones(), 0);
  EXPECT_EQ(pedidos()->rowCount(), 0);
}

TEST_F(VentanaPedidos, BotonesSinSeleccionNoCambianNada) {
  lineaEspera("2007", "Hamburguesa", -1, -120);
  abrir();
  // Neither button touches the database or the list while no order is selected.
  hijo<QPushButton>("cmdConfirar")->click();
  hijo<QPushButton>("cmdRes")->click();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE estado = 'Espera'"), 1);
  EXPECT_EQ(impresiones(), 0);
  EXPECT_EQ(pedidos()->rowCount(), 1);
}

TEST_F(VentanaPedidos, ClienteNuloSeAvisaYLaVentanaSigueSirviendo) {
  // Client columns are left NULL and cantidad is given as text '-1'. Selecting then raises one
  // notice naming clienteNombre, yet the lines still show and confirming still works.
  dao().comando(
      "INSERT INTO COMANDAS (idmesa, nombreproducto, cantidad, valor, estado, concepto) "
      "VALUES ('2011', 'Sopa', '-1', -20, 'Espera', 'Ventas')");
  abrir();
  seleccionar(11);
  ASSERT_EQ(avisos().mensajes.size(), 1u);
  EXPECT_TRUE(avisos().mensajes[0].texto.contains("clienteNombre"));
  EXPECT_EQ(celda(lineas(), 0, 1), "Sopa");
  hijo<QPushButton>("cmdConfirar")->click();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE idmesa = '2011' AND estado = 'Pendiente'"), 1);
  EXPECT_EQ(impresiones(), 1);
}

// A failing statement is reported, and a confirmation leaves nothing half done.
TEST_F(VentanaPedidos, FalloAlConfirmarSeAvisaYNoDejaNadaAMedias) {
  lineaEspera("2007", "Hamburguesa", -1, -120);
  abrir();
  seleccionar(7);
  // Keeps the good values so they can be restored for the retry below.
  const ValoresPrograma buenos = valores_;
  valores_.fechaTrabajo = QStringLiteral("no es fecha");
  hijo<QPushButton>("cmdConfirar")->click();
  ASSERT_EQ(avisos().mensajes.size(), 1u);
  EXPECT_EQ(avisos().mensajes[0].icono, IconoMensaje::Error);
  // Lines still in "Espera" and no print row after the error notice show the status change and the
  // print request were not left half done.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE estado = 'Espera'"), 1);
  EXPECT_EQ(impresiones(), 0);
  valores_ = buenos;
  // Selects again before retrying with the restored date; the retry then changes the line and adds
  // exactly one print row.
  seleccionar(7);
  hijo<QPushButton>("cmdConfirar")->click();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM COMANDAS WHERE estado = 'Pendiente'"), 1);
  EXPECT_EQ(impresiones(), 1);
}

// With TAMSEL_CAPTURA set to a file path, saves a picture of the window with two waiting
// orders, the first one selected (the README's screenshot; run it under xvfb-run).
TEST_F(VentanaPedidos, Captura) {
  const QString destino = qEnvironmentVariable("TAMSEL_CAPTURA");
  // Skipped unless the variable names an output file.
  if (destino.isEmpty()) GTEST_SKIP() << "TAMSEL_CAPTURA no está definida";
  lineaEspera("2003", "Hamburguesa doble", -2, -38000);
  lineaEspera("2003", "Gaseosa 400 ml", -2, -7000);
  lineaEspera("2003", "Papas a la francesa", -1, -6500);
  lineaEspera("2004", "Ajiaco santafereño", -1, -24000);
  abrir();
  ventana_->show();
  seleccionar(3);
  // grab() renders the window into a pixmap, and save() picks the image format from the file's
  // extension.
  ASSERT_TRUE(ventana_->grab().save(destino));
}

}  // namespace

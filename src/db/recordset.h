// A client-side result set: the rows of a query read into memory, with a cursor over them.
// Read-only ones come from DAO_Conexion::Query, updatable ones from QueryUpdate; an updatable
// one writes each saved row straight to its base table.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "core/fuente_filas.h"
#include "core/variant.h"

namespace db {

class Conexion;

// Field types, numbered as ADO numbers them.
enum TipoCampo : int {
  adSmallInt = 2, adInteger = 3, adSingle = 4, adDouble = 5, adCurrency = 6, adDate = 7,
  adBoolean = 11, adNumeric = 131, adVarWChar = 202, adLongVarWChar = 203
};
// Attribute word of a table's auto-number key.
constexpr int kAtributosAutonumerico = 49;

struct DescripcionCampo {
  QString nombre;          // as the statement names it (alias or column name)
  int tipo = adVarWChar;   // TipoCampo
  int atributos = 0;       // kAtributosAutonumerico for the auto-number key
  QString tablaBase;       // base table of the column, empty for expressions
  QString columnaBase;     // column name in the base table
};

class Recordset : public FuenteFilas {
 public:
  Recordset();  // an unopened result set
  ~Recordset() override;
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  bool isOpen() const;
  bool updatable() const;

  // Cursor. A new result set stands on its first row (or at EOF when empty).
  bool eof() const override;
  bool bof() const override;
  void moveNext() override;
  void movePrevious();
  void moveFirst();
  void moveLast();
  int recordCount() const;  // -1 when not open
  int absolutePosition() const;  // 0-based row index, -1 at BOF/EOF

  // Fields. Names are compared without regard to case; an unknown name raises error 3265,
  // reading at BOF/EOF raises 3021, reading an unopened result set raises 3704.
  int fieldCount() const override;
  QString fieldName(int i) const override;
  int fieldIndex(const QString& nombre) const;  // -1 when absent
  int fieldType(int i) const;
  int fieldAttributes(int i) const;
  const DescripcionCampo& field(int i) const;
  Variant fieldValue(int i) const override;
  Variant value(const QString& nombre) const;
  Variant operator[](const QString& nombre) const { return value(nombre); }
  Variant operator[](int i) const { return fieldValue(i); }

  // Editing (updatable result sets only; others raise 3251). addNew starts a new row at the
  // end; setValue converts the value to the column's type as the database does (an
  // impossible conversion raises "data type mismatch"); update saves the new or changed row
  // and, for a new row, reads back its auto-number key; cancelUpdate drops pending changes.
  void addNew();
  void setValue(int i, const Variant& v);
  void setValue(const QString& nombre, const Variant& v);
  void update();
  void cancelUpdate();
  bool editando() const;

  // Closing twice, or closing an unopened result set, raises 3704.
  void close();

  struct Impl;
  explicit Recordset(std::unique_ptr<Impl> impl);
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

using RecordsetPtr = std::unique_ptr<Recordset>;

}  // namespace db

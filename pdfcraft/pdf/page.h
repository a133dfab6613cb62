// One page of a document while it is being written: its content recorded as
// command lines through one method per PDF content operator, the resources
// the content names (fonts, images and forms, graphics-state dictionaries,
// procedure sets), and a tracked copy of the graphics state by which a
// command that would not change the state is left out.
//
// The layout elements set colours, line widths and dash patterns for every
// element they draw; the tracked state lets only the changes reach the page.
// The tracking follows the content as recorded, not PDF's own initial state:
// a new page tracks line width 1 and every other value as unset, so the first
// colour of a page is always written, and "gs" forgets what it may have
// changed.
//
// A page is built by one thread at a time and takes no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "pdfcraft/pdf/font_handler.h"
#include "pdfcraft/pdffile/file.h"
#include "pdfcraft/types/object.h"
#include "pdfcraft/types/pages.h"

namespace omnix::pdfcraft::pdf {

// A tracked colour: its space, components and the pattern name of SCN/scn.
struct graphicsStateColor {
  std::string Name;            // colour space family ("CalRGB" stands for the RGB operators)
  std::vector<double> Values;  // components, in the space's units
  std::string AddName;         // pattern name of SCN/scn, empty otherwise

  // Exactly this colour: same names and components (NaN never equal).
  bool Equal(std::string_view name, std::string_view addName,
             const std::vector<double>& values) const;
  // Takes the colour when it differs and answers true; else answers false.
  bool SetIfNotEqual(std::string_view name, std::string_view addName, std::vector<double> values);
};

// The tracked text state.
struct TextState {
  double Tc = 0;      // character spacing, unscaled text space units
  double Tw = 0;      // word spacing, unscaled text space units
  double Th = 0;      // horizontal scaling, percent
  double Tl = 0;      // leading, unscaled text space units
  std::string Tf;     // resource name of the font, empty when none selected
  double Tfs = 0;     // font size, text space units
  int64_t Tmode = 0;  // rendering mode, 0 to 7
  double Trise = 0;   // rise, unscaled text space units
  double Tk = 0;      // knockout; never set by the operators
};

// The tracked graphics state of a page.
struct graphicsState {
  graphicsStateColor StrokingColor;     // colour of stroked paths
  graphicsStateColor NonStrokingColor;  // colour of filled paths and text
  double LineWidth = 1;                 // line width, user space units (PDF's initial 1)
  int64_t LineCap = 0;                  // line cap style
  int64_t LineJoin = 0;                 // line join style
  double MiterLimit = 0;                // miter limit, ratio
  std::string Intent;                   // rendering intent name
  double Flatness = 0;                  // flatness tolerance, device pixels
  double DashPhase = 0;                 // dash phase, user space units
  std::vector<double> DashArray;        // dash and gap lengths, user space units
  TextState Text;                       // the text state
};

class Page {
 public:
  // A page of width x height points that no file holds yet.
  Page(double width, double height);

  // ---- Resources and commands ----

  // Adds each procedure set name the page's ProcSet array lacks, in order.
  void AddProcSets(std::initializer_list<std::string_view> names);
  // The font's name in the Font resources ("F1", "F2", ... by first use).
  std::string AddFont(const FontHandler& font);
  // The XObject's name in the XObject resources ("img1", ... by first use).
  std::string AddXObject(const types::Reference& ref);
  // The name of an equal graphics-state dictionary ("GS1", ...), added when
  // there is none.
  std::string AddExtGState(const types::DictionaryPtr& dict);
  // Records the operands in PDF syntax, each followed by a space, then op.
  void AddCommand(std::string_view op, const std::vector<types::ObjectPtr>& operands);

  // The content stream and the page object, added to file. A Contents set
  // beforehand is kept and no stream is made; content of at least threshold
  // bytes is Flate-compressed.
  errors::Result<types::Reference> create(pdffile::File& file, int64_t threshold);

  // The recorded commands joined with one line feed between them.
  const std::string& Content() const { return content_; }
  // The recorded commands, one entry each.
  std::vector<std::string> Commands() const;
  // The tracked state now in force.
  const graphicsState& GraphicsState() const { return gs_; }

  // ---- Colour ----
  void Color_CS(std::string_view name);
  void Color_cs(std::string_view name);
  void Color_SC(std::vector<double> c);
  void Color_sc(std::vector<double> c);
  void Color_SCN(std::string_view name, std::vector<double> c);
  void Color_scn(std::string_view name, std::vector<double> c);
  void Color_G(double gray);
  void Color_g(double gray);
  void Color_RG(double r, double g, double b);
  void Color_rg(double r, double g, double b);
  void Color_K(double c, double m, double y, double k);
  void Color_k(double c, double m, double y, double k);

  // ---- Compatibility ----
  void Compatibility_BX();
  void Compatibility_EX();

  // ---- Graphics state ----
  void GraphicsState_q();
  void GraphicsState_Q();
  void GraphicsState_cm(double a, double b, double c, double d, double e, double f);
  void GraphicsState_w(double lineWidth);
  void GraphicsState_J(int64_t lineCap);
  void GraphicsState_j(int64_t lineJoin);
  void GraphicsState_M(double miterLimit);
  void GraphicsState_d(std::vector<double> dashArray, double dashPhase);
  void GraphicsState_ri(std::string_view intent);
  void GraphicsState_i(double flatness);
  void GraphicsState_gs(std::string_view dictName);

  // ---- XObjects and inline images ----
  void XObject_Do(const types::Reference& img);
  void InlineImage_BI();
  void InlineImage_ID();
  void InlineImage_EI();

  // ---- Marked content ----
  void MarkedContent_MP(std::string_view tag);
  void MarkedContent_DP(std::string_view tag, std::string_view properties);
  void MarkedContent_BMC(std::string_view tag);
  void MarkedContent_BDC(std::string_view tag, std::string_view properties);
  void MarkedContent_EMC();

  // ---- Paths ----
  void Path_m(double x, double y);
  void Path_l(double x, double y);
  void Path_c(double x1, double y1, double x2, double y2, double x3, double y3);
  void Path_v(double x2, double y2, double x3, double y3);
  void Path_y(double x1, double y1, double x3, double y3);
  void Path_h();
  void Path_re(double x, double y, double width, double height);
  void Path_S();
  void Path_s();
  void Path_f();
  void Path_F();
  void Path_fstar();
  void Path_B();
  void Path_Bstar();
  void Path_b();
  void Path_bstar();
  void Path_n();
  void Shading_sh(std::string_view name);

  // ---- Text ----
  void TextObjects_BT();
  void TextObjects_ET();
  void TextPosition_Td(double tx, double ty);
  void TextPosition_TD(double tx, double ty);
  void TextPosition_Tm(double a, double b, double c, double d, double e, double f);
  void TextPosition_Tstar();
  void TextShowing_Tj(std::string_view s);
  void TextShowing_Pos(std::string_view s);
  void TextShowing_Quot(double wordSpace, double charSpace, std::string_view s);
  void TextShowing_TJ(const types::Array& array);
  void TextState_Tc(double charSpace);
  void TextState_Tw(double wordSpace);
  void TextState_Tz(double scale);
  void TextState_TL(double leading);
  void TextState_Tf(const std::shared_ptr<FontHandler>& font, double fontSize);
  void TextState_Tr(int64_t mode);
  void TextState_Ts(double rise);

  // ---- Type 3 glyphs ----
  void Type3Font_d0(double wx, double wy);
  void Type3Font_d1(double wx, double wy, double llx, double lly, double urx, double ury);

  types::Page Data;  // the page record; MediaBox, Resources and Contents are set here

 private:
  // Starts a command line (a line feed before every line but the first).
  void begin();
  // Appends a real or an integer operand and its space.
  void num(double v);
  void integer(int64_t v);
  // Appends a name operand and its space.
  void name(std::string_view v);
  // Appends the operator and ends the command.
  void op(std::string_view v);
  // The shown text through the current font, raw before any font.
  std::string encode(std::string_view s) const;
  // The page's resource record, made when the page has none.
  types::ResourceDictionary& resources();

  std::string content_;                    // the commands joined by line feeds
  size_t commands_ = 0;                    // commands recorded
  graphicsState gs_;                       // the tracked state in force
  std::vector<graphicsState> stack_;       // states saved by q, last on top
  std::shared_ptr<FontHandler> currFont_;  // font of the last Tf, none before
};

// Appends a real as content operands are written: fixed point with at most
// six decimals, no trailing zeros, never an exponent.
void AppendReal(std::string& out, double v);

// A page attached to no file (the body of a form).
std::shared_ptr<Page> NewPage(double width, double height);

}  // namespace omnix::pdfcraft::pdf

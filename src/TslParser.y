/* The grammar of the modelling script: an LALR(1) parser that builds the syntax tree. */
%code requires {
#include <string>
}

%code {
#include "TslGrammar.h"

#include <exception>

// The bridge to the scanner and the error hook (TslGrammar.cpp): errors are recorded, the
// parse unwinds with its own clean-up of the values on the stack, and yyparse rethrows.
int tsl_lex();
void tsl_error(const char* text);
void TslParserFail(std::exception_ptr error);

// The parse stack has room for 200 entries; filling the last one is a parse error.
#define YYINITDEPTH 200
#define YYMAXDEPTH 200
}

%define api.prefix {tsl_}
%define api.token.prefix {TOK_}

%union {
  int ival;
  float fval;
  std::string* text;
}

%token <ival> INTEGER
%token <fval> FLOAT
%token <text> RESID DIGIT_ATOM IDENT QUOTE STRING
%token OR "||" AND "&&"
%token ADD_PDB "add_pdb" ADJACENCY "adjacency" ALIGN "align" ALL "all" ANGLE "angle"
%token ANGSTROMS "angstroms" BACKBONE_ONLY "backbone_only" BACKTRACK "backtrack"
%token BACKTRACK_SIZE "backtrack_size" BASE_ONLY "base_only" CACHE "cache"
%token CHANGE_ID "change_id" CLUSTERED "clustered" CONFO_CUTOFF "confo_cutoff"
%token CONNECT "connect" CYCLE "cycle" DAYS "days" DISPLAY_FG "display_fg"
%token DISTANCE "distance" EXPLORE "explore" EXPLORE_LV "exploreLV" FILE_BIN "file_bin"
%token FILE_PDB "file_pdb" FILE_RNAML "file_rnaml" FIXED_DISTANCE "fixed_distance" HR "hr"
%token LIBRARY "library" LOOP_CONNECT "loop_connect" LOOP_RESIDUE "loop_residue"
%token MFOLD_EPC "mfold_epc" MFOLD_OUTPUT "mfold_output" MFOLD_WIN "mfold_win" MIN "min"
%token NEW_TAG "new_tag" NO_HYDROGEN "no_hydrogen" NOTE "note" NOTES "notes" PAIR "pair"
%token PDB "pdb" PLACE "place" PSE_ONLY "pse_only" QUIT "quit" RELATION "relation"
%token REMARK "remark" RES "res" RES_CLASH "res_clash" RESET "reset" RESET_DB "reset_db"
%token RESIDUE "residue" RESTORE "restore" RMSD "rmsd" SEC "sec" SEC_STRUCT "sec_struct"
%token SEQUENCE "sequence" SOCKET_BIN "socket_bin" SOURCE "source" SPROUT "sprout"
%token STEM_CG_AU_PAIR "stem_cg_au_pair" STEM_CG_AU_RESIDUE "stem_cg_au_residue"
%token STEM_CONNECT "stem_connect" STEM_GU_PAIR "stem_gu_pair"
%token STEM_GU_RESIDUE "stem_gu_residue" STRIP "strip" TFO "tfo" TFO_CUTOFF "tfo_cutoff"
%token THEO "theo" TIME_LIMIT "time_limit" TORSION "torsion" VDW_DISTANCE "vdw_distance"
%token VERSION "version" ZIPPED "zipped"
%token FILE "file" ANY "any"
/* What the bridge hands the parser in place of a token the scanner failed to read. */
%token LEXERROR

%%

statement_list:
  %empty
;

%%

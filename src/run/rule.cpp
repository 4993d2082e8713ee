#include "core/option_words.h"
#include "core/rule_words.h"
#include "core/text.h"
#include "pieces/piece_census.h"
#include "run/arrange.h"
#include "run/option.h"
#include "run/rule.h"

#include <bit>
#include <climits>
#include <cstring>
#include <vector>

#include "core/position.h"
#include "pieces/piece.h"

namespace tovu {

namespace {

constexpr std::uint32_t H_KINDS[4] = {RK_HELP, RK_HELP_STALE, RK_HELP_SELF, RK_HELP_SELF_STALE};

}  // namespace

// clang-format off
const rule_keyword rule_keyword_table[RULE_KEYWORD_COUNT + 1] = {
    {"協力", RK_HELP, 0}, {"ばか", RK_HELP, 0}, {"H#", RK_HELP, 0},
    {"協力ステイルメイト", RK_HELP_STALE, 0}, {"ばかステイルメイト", RK_HELP_STALE, 0}, {"H=", RK_HELP_STALE, 0},
    {"協力自玉", RK_HELP_SELF, 0}, {"協力自王", RK_HELP_SELF, 0}, {"ばか自殺", RK_HELP_SELF, 0},
    {"HS#", RK_HELP_SELF, 0},
    {"協力自玉ステイルメイト", RK_HELP_SELF_STALE, 0}, {"協力自王ステイルメイト", RK_HELP_SELF_STALE, 0},
    {"ばか自殺ステイルメイト", RK_HELP_SELF_STALE, 0}, {"HS=", RK_HELP_SELF_STALE, 0},
    {"かしこ", RK_DIRECT, 0}, {"最善", RK_DIRECT, 0}, {"#", RK_DIRECT, 0},
    {"かしこ自玉", RK_SELF, 0}, {"かしこ自王", RK_SELF, 0}, {"かしこ自殺", RK_SELF, 0},
    {"最善自玉", RK_SELF, 0}, {"最善自王", RK_SELF, 0}, {"最善自殺", RK_SELF, 0}, {"S#", RK_SELF, 0},
    {"悪魔", RK_DEVIL, 0}, {"E#", RK_DEVIL, 0},
    {"旧悪魔", RK_OLD_DEVIL, 0}, {"EO#", RK_OLD_DEVIL, 0},
    {"悪魔自玉", RK_DEVIL_SELF, 0}, {"悪魔自王", RK_DEVIL_SELF, 0}, {"悪魔自殺", RK_DEVIL_SELF, 0},
    {"ES#", RK_DEVIL_SELF, 0},
    {"旧悪魔自玉", RK_OLD_DEVIL_SELF, 0}, {"旧悪魔自王", RK_OLD_DEVIL_SELF, 0},
    {"旧悪魔自殺", RK_OLD_DEVIL_SELF, 0}, {"EOS#", RK_OLD_DEVIL_SELF, 0},
    {"協力千日手", RK_HELP_REP, 0}, {"ばか千日手", RK_HELP_REP, 0}, {"H@", RK_HELP_REP, 0},
    {"受先協力千日手", RK_HELP_REP_YO, 0}, {"受先ばか千日手", RK_HELP_REP_YO, 0},
    {"連続協力", RK_SER_HELP, 0}, {"連続ばか", RK_SER_HELP, 0}, {"SH#", RK_SER_HELP, 0},
    {"連続協力ステイルメイト", RK_SER_HELP_STALE, 0}, {"連続ばかステイルメイト", RK_SER_HELP_STALE, 0},
    {"SH=", RK_SER_HELP_STALE, 0},
    {"連続自玉", RK_SER_SELF, 0}, {"連続自殺", RK_SER_SELF, 0}, {"SS#", RK_SER_SELF, 0},
    {"連続自玉ステイルメイト", RK_SER_SELF_STALE, 0}, {"連続自殺ステイルメイト", RK_SER_SELF_STALE, 0},
    {"SS=", RK_SER_SELF_STALE, 0},
    {"連続協力自玉", RK_SER_HELP_SELF, 0}, {"連続協力自殺", RK_SER_HELP_SELF, 0}, {"SHS#", RK_SER_HELP_SELF, 0},
    {"連続協力自玉ステイルメイト", RK_SER_HELP_SELF_STALE, 0},
    {"連続協力自殺ステイルメイト", RK_SER_HELP_SELF_STALE, 0}, {"SHS=", RK_SER_HELP_SELF_STALE, 0},
    {"連続", RK_SER, 0}, {"SER-#", RK_SER, 0},
    {"連続ステイルメイト", RK_SER_STALE, 0}, {"SER-=", RK_SER_STALE, 0},
    {"協力逆算", RK_RETRO, 0}, {"レトロ", RK_RETRO, 0},
    {"HR/H#", RK_RETRO | RK_HELP, 0}, {"HR/H=", RK_RETRO | RK_HELP_STALE, 0},
    {"HR/HS#", RK_RETRO | RK_HELP_SELF, 0}, {"HR/HS=", RK_RETRO | RK_HELP_SELF_STALE, 0},
    {"自由協力逆算", RK_FREE_RETRO, 0}, {"自由レトロ", RK_FREE_RETRO, 0},
    {"非王手可協力逆算", RK_FREE_RETRO, 0}, {"非連続王手協力逆算", RK_FREE_RETRO, 0},
    {"非王手可レトロ", RK_FREE_RETRO, 0}, {"非連続王手レトロ", RK_FREE_RETRO, 0},
    {"FHR/H#", RK_FREE_RETRO | RK_HELP, 0}, {"FHR/H=", RK_FREE_RETRO | RK_HELP_STALE, 0},
    {"FHR/HS#", RK_FREE_RETRO | RK_HELP_SELF, 0}, {"FHR/HS=", RK_FREE_RETRO | RK_HELP_SELF_STALE, 0},
    {"受方連続協力逆算", RK_YO_SER_RETRO, 0},
    {"詰", RK_MATE, 0},
    {"ステイルメイト", RK_STALE, 0},
    {"レトロ連続協力詰", RK_YO_SER_RETRO | RK_HELP, 0}, {"レトロ連続ばか詰", RK_YO_SER_RETRO | RK_HELP, 0},
    {"YSRH/H#", RK_YO_SER_RETRO | RK_HELP, 0},
    {"レトロ連続協力ステイルメイト", RK_YO_SER_RETRO | RK_HELP_STALE, 0},
    {"レトロ連続ばかステイルメイト", RK_YO_SER_RETRO | RK_HELP_STALE, 0},
    {"YSRH/H=", RK_YO_SER_RETRO | RK_HELP_STALE, 0},

    {"成禁", 0, COND_NP}, {"!NP", 0, COND_NP},
    {"絶対成禁", 0, COND_ANP}, {"全成禁", 0, COND_ANP}, {"!ANP", 0, COND_ANP},
    {"駒全マネ禁", 0, COND_MK}, {"!MK", 0, COND_MK},
    {"駒全マネ取禁", 0, COND_MNC}, {"!MNC", 0, COND_MNC},
    {"取禁", 0, COND_NC}, {"!NC", 0, COND_NC},
    {"攻方取禁", 0, COND_HNC}, {"!HNC", 0, COND_HNC},
    {"絶対取禁", 0, COND_ANC}, {"全取禁", 0, COND_ANC}, {"!ANC", 0, COND_ANC},
    {"打歩", 0, COND_F}, {"!F", 0, COND_F},
    {"打歩可", 0, COND_AF}, {"!AF", 0, COND_AF},
    {"単純打歩", 0, COND_SF}, {"!SF", 0, COND_SF},
    {"手数指定", 0, COND_JD}, {"指定手数", 0, COND_JD}, {"!JD", 0, COND_JD},
    {"駒余り禁", 0, COND_NPL}, {"駒余禁", 0, COND_NPL}, {"!NPL", 0, COND_NPL},
    {"煙", 0, COND_2P}, {"!2P", 0, COND_2P},
    {"非王手可", 0, COND_NMO}, {"非連続王手", 0, COND_NMO}, {"!NMO", 0, COND_NMO}, {"!NMC", 0, COND_NMO},
    {"非王手", 0, COND_MNO}, {"!MNO", 0, COND_MNO},
    {"受先", 0, COND_US}, {"!US", 0, COND_US},
    {"強欲", 0, COND_GR}, {"!GR", 0, COND_GR},
    {"禁欲", 0, COND_AS}, {"!AS", 0, COND_AS},
    {"安南", 0, COND_AN}, {"!AN", 0, COND_AN},
    {"安北", 0, COND_AH}, {"!AH", 0, COND_AH},
    {"対面", 0, COND_TM}, {"!TM", 0, COND_TM},
    {"背面", 0, COND_HM}, {"!HM", 0, COND_HM},
    {"ネコ鮮", 0, COND_NK}, {"!NK", 0, COND_NK},
    {"ネコネコ鮮", 0, COND_NK2}, {"!NK2", 0, COND_NK2}, {"!N2", 0, COND_NK2},
    {"点鏡", 0, COND_TK}, {"!TK", 0, COND_TK},
    {"天竺", 0, COND_TJ}, {"鏡", 0, COND_TJ}, {"!TJ", 0, COND_TJ},
    {"ANDERNACH", 0, COND_AD}, {"!AD", 0, COND_AD},
    {"ANTIANDERNACH", 0, COND_AA}, {"!AA", 0, COND_AA},
    {"全ANDERNACH", 0, COND_ZA}, {"ALLANDERNACH", 0, COND_ZA}, {"!ZA", 0, COND_ZA},
    {"PWC", 0, COND_PWC}, {"!PWC", 0, COND_PWC}, {"!CX", 0, COND_PWC},
    {"キルケ", 0, COND_CR}, {"CIRCE", 0, COND_CR}, {"!CR", 0, COND_CR},
    {"アンチキルケ", 0, COND_AC}, {"ANTICIRCE", 0, COND_AC}, {"!AC", 0, COND_AC},
    {"KOKO", 0, COND_KO | COND_VERIFY_CHECK}, {"KOEKO", 0, COND_KO | COND_VERIFY_CHECK},
    {"!KO", 0, COND_KO | COND_VERIFY_CHECK},
    {"MESSIGNY", 0, COND_MS}, {"!MS", 0, COND_MS},
    {"MESSIGNY（欧州式）", 0, COND_ME}, {"!ME", 0, COND_ME},
    {"MESSIGNY（日本式）", 0, COND_MJ}, {"!MJ", 0, COND_MJ},
    {"マドラシ", 0, COND_MD}, {"MADRASI", 0, COND_MD}, {"!MD", 0, COND_MD},
    {"Kマドラシ", 0, COND_KM}, {"K-MADRASI", 0, COND_KM}, {"!KM", 0, COND_KM},
    {"ISARDAM", 0, COND_IS | COND_VERIFY_CHECK}, {"!IS", 0, COND_IS | COND_VERIFY_CHECK},
    {"ISARDAM（タイプB）", 0, COND_IB}, {"!IB", 0, COND_IB},
    {"ISARDAM-K", 0, COND_IK | COND_VERIFY_CHECK}, {"!IK", 0, COND_IK | COND_VERIFY_CHECK},
    {"ISARDAM-K（タイプB）", 0, COND_IK}, {"!IKB", 0, COND_IK},
    {"マキシ", 0, COND_MX}, {"MAXI", 0, COND_MX}, {"!MX", 0, COND_MX},
    {"ミニ", 0, COND_MN}, {"MINI", 0, COND_MN}, {"!MN", 0, COND_MN},
    {"LORTAP", 0, COND_LT}, {"!LT", 0, COND_LT},
    {"PATROL", 0, COND_PT}, {"!PT", 0, COND_PT},
    {"TAKE&MAKE", 0, COND_TA}, {"!TA", 0, COND_TA},
    {"K-TAKE&MAKE", 0, COND_KTA | COND_VERIFY_CHECK}, {"!KTA", 0, COND_KTA | COND_VERIFY_CHECK},
    {"ALL-IN-SHOGI", 0, COND_AIS}, {"!AIS", 0, COND_AIS},
    {"ライフル", 0, COND_RF}, {"!RF", 0, COND_RF},
    {"リパブリカン", 0, COND_RP}, {"!RP", 0, COND_RP},
    {"複玉", 0, COND_MGY}, {"!MGY", 0, COND_MGY},
    {"二歩王取無効", 0, COND_R2F | COND_VERIFY_CHECK}, {"二歩玉取無効", 0, COND_R2F | COND_VERIFY_CHECK},
    {"二歩王獲無効", 0, COND_R2F | COND_VERIFY_CHECK}, {"二歩玉獲無効", 0, COND_R2F | COND_VERIFY_CHECK},
    {"!R2F", 0, COND_R2F | COND_VERIFY_CHECK},
    {"ヘルプセルフ", 0, COND_HS}, {"!HS", 0, COND_HS},
    {"位置[", 0, COND_POS}, {"![", 0, COND_POS},
    {nullptr, 0, 0},
};
// clang-format on

namespace {

constexpr std::size_t TOKEN_SIZE = 256;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The keyword rows by length, longest first, in table order within a length: the order in
// which a token is matched.
struct keyword_by_length {
  std::size_t length;
  std::vector<const rule_keyword*> rows;
};
const std::vector<keyword_by_length>& keywords_by_length() {
  static const auto* order = [] {
    auto* o = new std::vector<keyword_by_length>;
    for (std::size_t len = MAX_RULE_KEYWORD_LENGTH; len >= 1; --len) {
      keyword_by_length l{len, {}};
      for (const rule_keyword* row = rule_keyword_table; row->text; ++row) {
        if (std::strlen(row->text) == len) l.rows.push_back(row);
      }
      if (!l.rows.empty()) o->push_back(std::move(l));
    }
    return o;
  }();
  return *order;
}

void blank(char* from, const char* to) {
  for (char* p = from; p < to; ++p) *p = '_';
}

void length_error(const char* message) {
  show_input_error(message, nullptr);
  length_spec_error = 0xff;
}

// The ordered checks of one token; the first failure shows its message and gives -1.
int validate_rule(std::uint32_t k, std::uint64_t c) {
  auto any = [c](std::uint64_t mask) { return (c & mask) != 0; };
  auto several = [c](std::uint64_t mask) { return popcount64(c & mask) >= 2; };
  const bool retro = (k & RK_RETRO_KINDS) != 0;
  const bool take_make = any(COND_TAKE_MAKE_FAMILY);
  const bool greed = any(COND_GREED_FAMILY);
  const bool patrol = any(COND_PATROL_FAMILY);
  const char* msg = nullptr;
  if ((c & (COND_NP | COND_ANP)) == (COND_NP | COND_ANP)) {
    msg = "成禁／絶対成禁：排他";
  } else if (several(COND_CAPTURE_BANS)) {
    msg = "取禁／絶対取禁／攻方取禁：排他";
  } else if (several(COND_F | COND_AF | COND_SF)) {
    msg = "打歩詰／打歩詰可／単純打歩詰：排他";
  } else if ((c & COND_GREED_FAMILY) == COND_GREED_FAMILY) {
    msg = "強欲／禁欲：排他";
  } else if (any(COND_CAPTURE_BANS) && greed) {
    msg = "取禁・絶対取禁・攻方取禁／強欲・禁欲：排他";
  } else if (greed && any(COND_MAXI_MINI)) {
    msg = "強欲・禁欲／マキシ・ミニ：排他";
  } else if (several(COND_TRANSFORM_FAMILY)) {
    msg = "変身系／点鏡／天竺：排他";
  } else if (any(COND_R2F) && !any(COND_XFORM_FAMILY) && !take_make && has_sideways_nifu_piece() == 0) {
    msg = "二歩王取無効エラー（異筋移動二歩禁条件指定＆駒なし）";
  } else if (several(COND_CIRCE_ANDERNACH_MESSIGNY_RF)) {
    msg = "キルケ系／Andernach系／Messigny系／ライフル：排他";
  } else if (any(COND_CAPTURE_BANS) && any(COND_CIRCE_ANDERNACH_RF)) {
    msg = "キルケ系・Andernach系・ライフル／取禁系：排他";
  } else if ((c & COND_MADRASI_FAMILY) == COND_MADRASI_FAMILY) {
    msg = "マドラシ／Ｋマドラシ：排他";
  } else if (several(COND_ISARDAM_FAMILY)) {
    msg = "Isardam／Isardam（タイプB）：排他";
  } else if (several(COND_MADRASI_ISARDAM)) {
    msg = "マドラシ系／Isardam系：排他";
  } else if ((c & COND_PATROL_FAMILY) == COND_PATROL_FAMILY) {
    msg = "Lortap・Patrol：排他";
  } else if (take_make && any(COND_TAKE_MAKE_UNSERVED)) {
    msg = "Take&Make／変身系・天竺・キルケ系・Messigny系・Andernach系・強欲・禁欲・マキシ・ミニ：排他";
  } else if ((c & COND_TAKE_MAKE_FAMILY) == COND_TAKE_MAKE_FAMILY) {
    msg = "Take&Make・K-Take&Make：排他";
  } else if (any(COND_AIS) && any(COND_AIS_UNSERVED)) {
    msg = "All-in-Shogi／天竺・キルケ系・Messigny系・強欲・禁欲・Take&Make系：排他";
  } else if ((c & (COND_MK | COND_MNC)) == (COND_MK | COND_MNC)) {
    msg = "駒全マネ禁／駒全マネ取禁：排他";
  } else if (any(COND_MNC) && any(COND_CAPTURE_BANS)) {
    msg = "駒全マネ取禁／取禁系：排他";
  } else if (any(COND_HS) && !(k & RK_HELP_KINDS)) {
    msg = "ヘルプセルフ：協力系のみ";
  } else if (greed && any(COND_MESSIGNY_FAMILY)) {
    msg = "強欲・禁欲：Messigny未サポート";
  } else if (any(COND_TJ) && any(COND_MULTI_ROYAL | COND_MGY)) {
    msg = "天竺：多玉詰／複玉詰未サポート";
  } else if (patrol && any(COND_TRANSFORM_FAMILY)) {
    msg = "変身系・点鏡・天竺：Lortap系未サポート";
  } else if (patrol && any(COND_CIRCE_ANDERNACH_MESSIGNY)) {
    msg = "キルケ系・Andernach系・Messigny系：Lortap系との組合せ未サポート";
  } else if (take_make && (k & RK_HELP_STALE)) {
    msg = "Take&Make系：ステイルメイト未サポート";
  } else if (any(COND_KTA) && any(COND_ISARDAM_KOKO)) {
    msg = "K-Take&Make：Isardam系またはKokoとの組合せ未サポート";
  } else if (any(COND_AIS) && (k & RK_HELP_STALE)) {
    msg = "All-in-Shogi：ステイルメイト未サポート";
  } else if (retro && any(COND_CAPTURE_BANS)) {
    msg = "取禁系：逆算未サポート";
  } else if (retro && any(COND_NEIGHBOUR_TJ)) {
    msg = "変身系・天竺：逆算未サポート";
  } else if (retro && any(COND_CR)) {
    msg = "キルケ：逆算未サポート";
  } else if (retro && any(COND_MADRASI_FAMILY | COND_ISARDAM_FAMILY)) {
    msg = "マドラシ系・Isardam系：逆算未サポート";
  } else if (retro && any(COND_ANDERNACH_FAMILY)) {
    msg = "Andernach系：逆算未サポート";
  } else if (retro && any(COND_MESSIGNY_FAMILY)) {
    msg = "Messigny系：逆算未サポート";
  } else if (retro && any(COND_MAXI_MINI)) {
    msg = "マキシ・ミニ：逆算未サポート";
  } else if (retro && patrol) {
    msg = "Lortap系：逆算未サポート";
  } else if (retro && take_make) {
    msg = "Take&Make系：逆算未サポート";
  } else if (retro && any(COND_AIS)) {
    msg = "All-in-Shogi：逆算未サポート";
  } else if (retro && any(COND_MK | COND_MNC)) {
    msg = "駒全マネ禁・駒全マネ取禁：逆算未サポート";
  } else if (retro && any(COND_RF)) {
    msg = "ライフル：逆算未サポート";
  } else if (any(COND_RP)) {
    if (k & RK_BEST_PLAY_KINDS) {
      msg = "最善系：リパブリカン未サポート";
    } else if (k & RK_DEVIL_MATE_KINDS) {
      msg = "悪魔系：リパブリカン未サポート";
    } else if (k & RK_SER_KINDS) {
      msg = "連続系：リパブリカン未サポート";
    } else if (k & RK_HELP_REP_KINDS) {
      msg = "協力千日手：リパブリカン未サポート";
    } else if (retro) {
      msg = "逆算系：リパブリカン未サポート";
    }
  }
  if (!msg) return 0;
  show_input_error(msg, nullptr);
  return -1;
}

}  // namespace

int parse_length_spec(char* text, std::uint32_t kind) {
  const char* p = text;
  long long n = 0, m = 0;
  if (!(kind & RK_RETRO_KINDS)) {
    if (!is_digit(*p)) return 0;
    bool ok = read_decimal(p, MAX_LENGTH, &n);
    blank(text, p);
    if (!ok) {
      length_error("詰手数大き過ぎ");
      return 0;
    }
    length = static_cast<std::uint16_t>(n);
    range_hi = 0;
    if (*p != '-') {
      range_lo = 0;
      return 1;
    }
    range_lo = static_cast<std::uint16_t>(n);
    char* dash = text + (p - text);
    ++p;
    if (!is_digit(*p)) {  // a range without its last length
      blank(dash, p);
      length_error("順次検索指定エラー");
      return 0;
    }
    ok = read_decimal(p, MAX_LENGTH, &m);
    blank(dash, p);
    if (!ok) {
      length_error("詰手数大き過ぎ");
      return 0;
    }
    length = static_cast<std::uint16_t>(m);
    if (n < m) {
      range_hi = static_cast<std::uint16_t>(m);
      return 1;
    }
    length_error("順次検索指定エラー");
    return 0;
  }
  if (p[0] != '-' || !is_digit(p[1])) return 0;
  ++p;
  bool ok = read_decimal(p, MAX_RETRO_LENGTH, &n);
  blank(text, p);
  if (!ok) {
    length_error("逆算手数大き過ぎ");
    return 0;
  }
  retro_length = static_cast<std::uint16_t>(n);
  if (p[0] != '+' || !is_digit(p[1])) {
    length_error("逆算指定手数異常");
    return 0;
  }
  char* plus = text + (p - text);
  ++p;
  ok = read_decimal(p, MAX_LENGTH - n, &m);
  blank(plus, p);
  if (!ok) {
    length_error("詰手数大き過ぎ");
    return 0;
  }
  length = static_cast<std::uint16_t>(n + m);
  return 1;
}

void parse_king_squares(char* text) {
  char* p = find_keyword(text, "[");
  if (!p) return;
  ++p;
  std::uint8_t sq = parse_square(p);
  if (sq == NOP) return;
  pos_kings[0] = sq;
  if (*p == '/') {
    char* q = p + 1;
    sq = parse_square(q);
    if (sq == NOP) return;
    pos_kings[1] = sq;
    p = q;
  }
  if (*p == ']') ++p;
  blank(text, p);
}

char* parse_rule_spec(char* line) {
  char token[TOKEN_SIZE];
  std::size_t n = 0;
  while (line[n] && line[n] != ' ' && line[n] != '\t') ++n;
  char* rest = line + n;
  if (*rest) ++rest;
  // Only the first bytes of a long token are examined, cut at a character boundary.
  if (n > TOKEN_SIZE - 1) {
    n = TOKEN_SIZE - 1;
    if (sjis_byte_class(line, n) == 2) --n;
  }
  std::memcpy(token, line, n);
  token[n] = 0;

  length_spec_error = 0;
  std::uint32_t k = 0;
  std::uint64_t c = 0;
  bool matched = false;
  for (const keyword_by_length& by_length : keywords_by_length()) {
    // (the token keeps its length: a matched keyword is blanked, not cut)
    const std::size_t len = by_length.length;
    if (len > n) continue;
    for (const rule_keyword* row : by_length.rows) {
      char* at = find_keyword(token, row->text);
      if (!at) continue;
      matched = true;
      k |= row->kind;
      c |= row->cond;
      char* after = at + len;
      if ((row->kind & RK_TAKES_LENGTH) && parse_length_spec(after, k) && (row->kind & RK_SER_PLUS_ONE_KINDS)) {
        char* plus = find_keyword(after, "+1");
        if (!plus) {
          show_input_error("連続系で「+1」指定なし", nullptr);
          return nullptr;
        }
        blank(plus, plus + 2);
        ++length;
        if (range_hi) ++range_hi;
        if (range_lo) ++range_lo;
      }
      if (row->cond & COND_POS) parse_king_squares(at);
      if (find_keyword(const_cast<char*>(row->text), "レトロ")) retro_spelled = 0xff;
      blank(at, after);
    }
  }
  if (!matched) return line;
  if (length_spec_error) return nullptr;

  // Goal words complete a retro kind with its help kind; on their own they add nothing.
  if (k & RK_MATE) {
    if ((k & RK_RETRO_KINDS) && !(k & (RK_HELP | RK_HELP_SELF))) k |= RK_HELP;
  } else if (k & RK_STALE) {
    if ((k & RK_RETRO_KINDS) && !(k & (RK_HELP_STALE | RK_HELP_SELF_STALE))) k |= RK_HELP_STALE;
  }
  k &= ~(RK_MATE | RK_STALE);

  // A token of conditions only keeps the stipulation read before, and one without
  // conditions keeps the conditions; the checks see the words as they will be stored.
  if (!k) k = rule_kind;
  if (!c) c = cond_bits;
  if ((k & RK_HELP_REP) && (c & COND_US)) {
    k = (k & ~RK_HELP_REP) | RK_HELP_REP_YO;
    c &= ~COND_US;
  }
  if (validate_rule(k, c) != 0) return nullptr;

  rule_kind = k;
  cond_bits = c;
  if (k & RK_DEVIL_KINDS) {
    if (xl_value >= 0) {
      rep_limit = xl_value;
    } else {
      rep_limit = (k & (RK_DEVIL | RK_DEVIL_SELF)) ? INT32_MAX : 2;
    }
  }
  return rest;
}

}  // namespace tovu

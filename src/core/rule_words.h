// The stipulation word, the condition word and the length of the problem.
#pragma once

#include <cstdint>

namespace tovu {

// Stipulation bits of `rule_kind`.
inline constexpr std::uint32_t RK_DIRECT = 0x80000000;
inline constexpr std::uint32_t RK_SELF = 0x40000000;
inline constexpr std::uint32_t RK_HELP = 0x08000000;
inline constexpr std::uint32_t RK_HELP_STALE = 0x04000000;
inline constexpr std::uint32_t RK_HELP_SELF = 0x02000000;
inline constexpr std::uint32_t RK_HELP_SELF_STALE = 0x01000000;
inline constexpr std::uint32_t RK_DEVIL = 0x00800000;
inline constexpr std::uint32_t RK_DEVIL_SELF = 0x00400000;
inline constexpr std::uint32_t RK_OLD_DEVIL = 0x00200000;
inline constexpr std::uint32_t RK_OLD_DEVIL_SELF = 0x00100000;
inline constexpr std::uint32_t RK_HELP_REP = 0x00080000;
inline constexpr std::uint32_t RK_HELP_REP_YO = 0x00040000;
inline constexpr std::uint32_t RK_SER = 0x00008000;
inline constexpr std::uint32_t RK_SER_STALE = 0x00004000;
inline constexpr std::uint32_t RK_SER_HELP = 0x00002000;
inline constexpr std::uint32_t RK_SER_HELP_STALE = 0x00001000;
inline constexpr std::uint32_t RK_SER_SELF = 0x00000800;
inline constexpr std::uint32_t RK_SER_SELF_STALE = 0x00000400;
inline constexpr std::uint32_t RK_SER_HELP_SELF = 0x00000200;
inline constexpr std::uint32_t RK_SER_HELP_SELF_STALE = 0x00000100;
inline constexpr std::uint32_t RK_RETRO = 0x00000080;
inline constexpr std::uint32_t RK_FREE_RETRO = 0x00000040;
inline constexpr std::uint32_t RK_YO_SER_RETRO = 0x00000020;
inline constexpr std::uint32_t RK_MATE = 0x00000002;   // goal word 詰, only while matching
inline constexpr std::uint32_t RK_STALE = 0x00000001;  // goal word ステイルメイト, only while matching

// Stipulation families, each with the hex value it replaced.
inline constexpr std::uint32_t RK_BEST_PLAY_KINDS = RK_DIRECT | RK_SELF;  // 最善系: # and S#
static_assert(RK_BEST_PLAY_KINDS == 0xc0000000);
inline constexpr std::uint32_t RK_HELP_MATE_KINDS = RK_HELP | RK_HELP_STALE;  // H# and H=
static_assert(RK_HELP_MATE_KINDS == 0x0c000000);
inline constexpr std::uint32_t RK_HELP_SELF_KINDS = RK_HELP_SELF | RK_HELP_SELF_STALE;  // HS# and HS=
static_assert(RK_HELP_SELF_KINDS == 0x03000000);
inline constexpr std::uint32_t RK_HELP_KINDS = RK_HELP_MATE_KINDS | RK_HELP_SELF_KINDS;
static_assert(RK_HELP_KINDS == 0x0f000000);
inline constexpr std::uint32_t RK_DEVIL_MATE_KINDS = RK_DEVIL | RK_OLD_DEVIL;  // 悪魔系: E# and EO#
static_assert(RK_DEVIL_MATE_KINDS == 0x00a00000);
inline constexpr std::uint32_t RK_DEVIL_SELF_KINDS = RK_DEVIL_SELF | RK_OLD_DEVIL_SELF;  // ES# and EOS#
static_assert(RK_DEVIL_SELF_KINDS == 0x00500000);
inline constexpr std::uint32_t RK_DEVIL_KINDS = RK_DEVIL_MATE_KINDS | RK_DEVIL_SELF_KINDS;
static_assert(RK_DEVIL_KINDS == 0x00f00000);
inline constexpr std::uint32_t RK_HELP_REP_KINDS = RK_HELP_REP | RK_HELP_REP_YO;  // H@ and 受先 H@
static_assert(RK_HELP_REP_KINDS == 0x000c0000);
// The alternating kinds whose goal the attacker's last move reaches: #, H#, H=, E# and EO# (in the
// others the defender's last move reaches it, or the repetition closes the play).
inline constexpr std::uint32_t RK_ATTACKER_GOAL_KINDS = RK_DIRECT | RK_HELP_MATE_KINDS | RK_DEVIL_MATE_KINDS;
static_assert(RK_ATTACKER_GOAL_KINDS == 0x8ca00000);
// The alternating kinds by the parity of length + ply at which the attacker moves: odd for the
// attacker-goal kinds and 受先 H@, even for S#, HS#, HS=, ES#, EOS# and H@.
inline constexpr std::uint32_t RK_ATTACKER_ODD_KINDS = RK_ATTACKER_GOAL_KINDS | RK_HELP_REP_YO;
static_assert(RK_ATTACKER_ODD_KINDS == 0x8ca40000);
inline constexpr std::uint32_t RK_ATTACKER_EVEN_KINDS =
    RK_SELF | RK_HELP_SELF_KINDS | RK_DEVIL_SELF_KINDS | RK_HELP_REP;
static_assert(RK_ATTACKER_EVEN_KINDS == 0x43580000);
inline constexpr std::uint32_t RK_ALTERNATING_KINDS = RK_ATTACKER_ODD_KINDS | RK_ATTACKER_EVEN_KINDS;
static_assert(RK_ALTERNATING_KINDS == 0xcffc0000);
inline constexpr std::uint32_t RK_DFPN_KINDS = RK_BEST_PLAY_KINDS | RK_DEVIL_KINDS;  // searched by df-pn
static_assert(RK_DFPN_KINDS == 0xc0f00000);
// The kinds whose name carries the （受先） marker when the length makes the defender move first.
inline constexpr std::uint32_t RK_US_MARKER_KINDS = RK_BEST_PLAY_KINDS | RK_HELP_KINDS | RK_DEVIL_KINDS;
static_assert(RK_US_MARKER_KINDS == 0xcff00000);
// The kinds that the help-self root searches when the attacker moves first: HS#, HS= and H@.
inline constexpr std::uint32_t RK_HELP_SELF_ROOT_KINDS = RK_HELP_SELF_KINDS | RK_HELP_REP;
static_assert(RK_HELP_SELF_ROOT_KINDS == 0x03080000);
inline constexpr std::uint32_t RK_HELP_DEVIL_KINDS = RK_HELP_KINDS | RK_DEVIL_KINDS;
static_assert(RK_HELP_DEVIL_KINDS == 0x0ff00000);
// The series kinds: the attacker plays every move (SER-#, SER-=), the defender all but the last
// (SH#, SH=), or the attacker all but the last (SS#, SS=, SHS#, SHS=).
inline constexpr std::uint32_t RK_SER_MATE_KINDS = RK_SER | RK_SER_STALE;
static_assert(RK_SER_MATE_KINDS == 0x0000c000);
inline constexpr std::uint32_t RK_SER_HELP_KINDS = RK_SER_HELP | RK_SER_HELP_STALE;
static_assert(RK_SER_HELP_KINDS == 0x00003000);
inline constexpr std::uint32_t RK_SER_SELF_KINDS =
    RK_SER_SELF | RK_SER_SELF_STALE | RK_SER_HELP_SELF | RK_SER_HELP_SELF_STALE;
static_assert(RK_SER_SELF_KINDS == 0x00000f00);
// The series kinds whose length is written with "+1" (the series and its one closing move).
inline constexpr std::uint32_t RK_SER_PLUS_ONE_KINDS = RK_SER_HELP_KINDS | RK_SER_SELF_KINDS;
static_assert(RK_SER_PLUS_ONE_KINDS == 0x00003f00);
inline constexpr std::uint32_t RK_SER_KINDS = RK_SER_MATE_KINDS | RK_SER_PLUS_ONE_KINDS;
static_assert(RK_SER_KINDS == 0x0000ff00);
// The kinds whose length range steps by one ply (every other kind by two).
inline constexpr std::uint32_t RK_SER_STEP1_KINDS =
    RK_SER_MATE_KINDS | RK_SER_HELP_KINDS | RK_SER_SELF | RK_SER_SELF_STALE;
static_assert(RK_SER_STEP1_KINDS == 0x0000fc00);
inline constexpr std::uint32_t RK_RETRO_KINDS = RK_RETRO | RK_FREE_RETRO | RK_YO_SER_RETRO;
static_assert(RK_RETRO_KINDS == 0x000000e0);
inline constexpr std::uint32_t RK_SER_OR_RETRO_KINDS = RK_SER_KINDS | RK_RETRO_KINDS;
static_assert(RK_SER_OR_RETRO_KINDS == 0x0000ffe0);
// Every stipulation kind, the goal words RK_MATE and RK_STALE left out: the rows whose keyword
// takes a length right after it.
inline constexpr std::uint32_t RK_TAKES_LENGTH = RK_ALTERNATING_KINDS | RK_SER_KINDS | RK_RETRO_KINDS;
static_assert(RK_TAKES_LENGTH == 0xcffcffe0);
// The kinds whose goal is a stalemate, and those of them whose attacker moves need not check.
inline constexpr std::uint32_t RK_STALEMATE_KINDS = RK_HELP_STALE | RK_HELP_SELF_STALE | RK_SER_STALE |
                                                    RK_SER_HELP_STALE | RK_SER_SELF_STALE | RK_SER_HELP_SELF_STALE;
static_assert(RK_STALEMATE_KINDS == 0x05005500);
inline constexpr std::uint32_t RK_STALEMATE_NO_CHECK_KINDS =
    RK_HELP_STALE | RK_SER_SELF_STALE | RK_SER_HELP_SELF_STALE;
static_assert(RK_STALEMATE_NO_CHECK_KINDS == 0x04000500);
// The kinds that serve the condition 煙 (COND_2P), 非王手 (COND_MNO) and 非王手可 (COND_NMO).
inline constexpr std::uint32_t RK_2P_KINDS = RK_BEST_PLAY_KINDS | RK_HELP_KINDS;
static_assert(RK_2P_KINDS == 0xcf000000);
inline constexpr std::uint32_t RK_MNO_KINDS = RK_2P_KINDS | RK_HELP_REP_KINDS;
static_assert(RK_MNO_KINDS == 0xcf0c0000);
inline constexpr std::uint32_t RK_NMO_KINDS = RK_MNO_KINDS | RK_RETRO_KINDS;
static_assert(RK_NMO_KINDS == 0xcf0c00e0);
// The kinds that the breadth-first search (/EWFS, OPT_WFS) serves.
inline constexpr std::uint32_t RK_WFS_KINDS = RK_HELP_KINDS | RK_HELP_REP_KINDS | RK_SER_KINDS | RK_RETRO_KINDS;
static_assert(RK_WFS_KINDS == 0x0f0cffe0);

// Condition bits of `cond_bits`.
inline constexpr std::uint64_t COND_VERIFY_CHECK = 1ULL << 0;
inline constexpr std::uint64_t COND_HS = 1ULL << 2;
inline constexpr std::uint64_t COND_RP = 1ULL << 3;
inline constexpr std::uint64_t COND_RF = 1ULL << 4;
inline constexpr std::uint64_t COND_AIS = 1ULL << 5;
inline constexpr std::uint64_t COND_KTA = 1ULL << 6;
inline constexpr std::uint64_t COND_TA = 1ULL << 7;
inline constexpr std::uint64_t COND_PT = 1ULL << 8;
inline constexpr std::uint64_t COND_LT = 1ULL << 9;
inline constexpr std::uint64_t COND_MN = 1ULL << 10;
inline constexpr std::uint64_t COND_MX = 1ULL << 11;
inline constexpr std::uint64_t COND_MJ = 1ULL << 13;
inline constexpr std::uint64_t COND_ME = 1ULL << 14;
inline constexpr std::uint64_t COND_MS = 1ULL << 15;
inline constexpr std::uint64_t COND_KO = 1ULL << 16;
inline constexpr std::uint64_t COND_IB = 1ULL << 17;
inline constexpr std::uint64_t COND_IK = 1ULL << 18;
inline constexpr std::uint64_t COND_IS = 1ULL << 19;
inline constexpr std::uint64_t COND_KM = 1ULL << 22;
inline constexpr std::uint64_t COND_MD = 1ULL << 23;
inline constexpr std::uint64_t COND_ZA = 1ULL << 25;
inline constexpr std::uint64_t COND_AA = 1ULL << 26;
inline constexpr std::uint64_t COND_AD = 1ULL << 27;
inline constexpr std::uint64_t COND_PWC = 1ULL << 29;
inline constexpr std::uint64_t COND_AC = 1ULL << 30;
inline constexpr std::uint64_t COND_CR = 1ULL << 31;
inline constexpr std::uint64_t COND_R2F = 1ULL << 32;
inline constexpr std::uint64_t COND_MULTI_ROYAL = 1ULL << 34;
inline constexpr std::uint64_t COND_MGY = 1ULL << 35;
inline constexpr std::uint64_t COND_TJ = 1ULL << 36;
inline constexpr std::uint64_t COND_TK = 1ULL << 37;
inline constexpr std::uint64_t COND_NK2 = 1ULL << 38;
inline constexpr std::uint64_t COND_NK = 1ULL << 39;
inline constexpr std::uint64_t COND_HM = 1ULL << 40;
inline constexpr std::uint64_t COND_TM = 1ULL << 41;
inline constexpr std::uint64_t COND_AH = 1ULL << 42;
inline constexpr std::uint64_t COND_AN = 1ULL << 43;
inline constexpr std::uint64_t COND_AS = 1ULL << 44;
inline constexpr std::uint64_t COND_GR = 1ULL << 45;
inline constexpr std::uint64_t COND_US = 1ULL << 46;
inline constexpr std::uint64_t COND_NMO = 1ULL << 47;
inline constexpr std::uint64_t COND_MNO = 1ULL << 48;
inline constexpr std::uint64_t COND_NPL = 1ULL << 49;
inline constexpr std::uint64_t COND_JD = 1ULL << 50;
inline constexpr std::uint64_t COND_POS = 1ULL << 51;
inline constexpr std::uint64_t COND_2P = 1ULL << 52;
inline constexpr std::uint64_t COND_SF = 1ULL << 53;
inline constexpr std::uint64_t COND_AF = 1ULL << 54;
inline constexpr std::uint64_t COND_F = 1ULL << 55;
inline constexpr std::uint64_t COND_HNC = 1ULL << 57;
inline constexpr std::uint64_t COND_ANC = 1ULL << 58;
inline constexpr std::uint64_t COND_NC = 1ULL << 59;
inline constexpr std::uint64_t COND_MNC = 1ULL << 60;
inline constexpr std::uint64_t COND_MK = 1ULL << 61;
inline constexpr std::uint64_t COND_ANP = 1ULL << 62;
inline constexpr std::uint64_t COND_NP = 1ULL << 63;

// Condition families, each with the hex value it replaced.
inline constexpr std::uint64_t COND_MESSIGNY_FAMILY = COND_MJ | COND_ME | COND_MS;
static_assert(COND_MESSIGNY_FAMILY == 0xe000);
inline constexpr std::uint64_t COND_ANDERNACH_FAMILY = COND_ZA | COND_AA | COND_AD;
static_assert(COND_ANDERNACH_FAMILY == 0xe000000);
inline constexpr std::uint64_t COND_MADRASI_FAMILY = COND_KM | COND_MD;
static_assert(COND_MADRASI_FAMILY == 0xc00000);
inline constexpr std::uint64_t COND_ISARDAM_FAMILY = COND_IB | COND_IK | COND_IS;
static_assert(COND_ISARDAM_FAMILY == 0xe0000);
inline constexpr std::uint64_t COND_TAKE_MAKE_FAMILY = COND_KTA | COND_TA;
static_assert(COND_TAKE_MAKE_FAMILY == 0xc0);
inline constexpr std::uint64_t COND_PATROL_FAMILY = COND_PT | COND_LT;
static_assert(COND_PATROL_FAMILY == 0x300);
inline constexpr std::uint64_t COND_MAXI_MINI = COND_MN | COND_MX;
static_assert(COND_MAXI_MINI == 0xc00);
inline constexpr std::uint64_t COND_GREED_FAMILY = COND_GR | COND_AS;
static_assert(COND_GREED_FAMILY == 0x300000000000);
inline constexpr std::uint64_t COND_CAPTURE_BANS = COND_HNC | COND_ANC | COND_NC;
static_assert(COND_CAPTURE_BANS == 0xe00000000000000);
inline constexpr std::uint64_t COND_CIRCE_FAMILY = COND_CR | COND_AC | COND_PWC;  // キルケ系
static_assert(COND_CIRCE_FAMILY == 0xe0000000);
// The neighbour conditions under which the analysis marks the lending squares (対面, 背面, ネコネコ鮮).
inline constexpr std::uint64_t COND_LENDER_FAMILY = COND_NK2 | COND_HM | COND_TM;
static_assert(COND_LENDER_FAMILY == 0x34000000000);
// 変身系: a man moves as a neighbouring man (安南, 安北, 対面, 背面, ネコ鮮, ネコネコ鮮); with 点鏡 the
// conditions of the transformation scans, with 天竺 too all of them.
inline constexpr std::uint64_t COND_NEIGHBOUR_FAMILY = COND_AN | COND_AH | COND_LENDER_FAMILY | COND_NK;
static_assert(COND_NEIGHBOUR_FAMILY == 0xfc000000000);
inline constexpr std::uint64_t COND_XFORM_FAMILY = COND_NEIGHBOUR_FAMILY | COND_TK;
static_assert(COND_XFORM_FAMILY == 0xfe000000000);
inline constexpr std::uint64_t COND_NEIGHBOUR_TJ = COND_NEIGHBOUR_FAMILY | COND_TJ;
static_assert(COND_NEIGHBOUR_TJ == 0xfd000000000);
inline constexpr std::uint64_t COND_TRANSFORM_FAMILY = COND_XFORM_FAMILY | COND_TJ;  // bits 36 to 43
static_assert(COND_TRANSFORM_FAMILY == 0xff000000000);
inline constexpr std::uint64_t COND_MADRASI_ISARDAM = COND_MADRASI_FAMILY | COND_ISARDAM_FAMILY;
static_assert(COND_MADRASI_ISARDAM == 0xce0000);
inline constexpr std::uint64_t COND_ISARDAM_KOKO = COND_ISARDAM_FAMILY | COND_KO;
static_assert(COND_ISARDAM_KOKO == 0xf0000);
inline constexpr std::uint64_t COND_CIRCE_ANDERNACH_RF = COND_CIRCE_FAMILY | COND_ANDERNACH_FAMILY | COND_RF;
static_assert(COND_CIRCE_ANDERNACH_RF == 0xee000010);
inline constexpr std::uint64_t COND_CIRCE_ANDERNACH_MESSIGNY =
    COND_CIRCE_FAMILY | COND_ANDERNACH_FAMILY | COND_MESSIGNY_FAMILY;
static_assert(COND_CIRCE_ANDERNACH_MESSIGNY == 0xee00e000);
inline constexpr std::uint64_t COND_CIRCE_ANDERNACH_MESSIGNY_RF = COND_CIRCE_ANDERNACH_MESSIGNY | COND_RF;
static_assert(COND_CIRCE_ANDERNACH_MESSIGNY_RF == 0xee00e010);
// The conditions that Take&Make and All-in-Shogi do not combine with.
inline constexpr std::uint64_t COND_TAKE_MAKE_UNSERVED = COND_TRANSFORM_FAMILY | COND_CIRCE_FAMILY |
                                                         COND_ANDERNACH_FAMILY | COND_MESSIGNY_FAMILY |
                                                         COND_GREED_FAMILY | COND_MAXI_MINI;
static_assert(COND_TAKE_MAKE_UNSERVED == 0x3ff0ee00ec00);
inline constexpr std::uint64_t COND_AIS_UNSERVED =
    COND_TJ | COND_CIRCE_FAMILY | COND_MESSIGNY_FAMILY | COND_GREED_FAMILY | COND_TAKE_MAKE_FAMILY;
static_assert(COND_AIS_UNSERVED == 0x3010e000e0c0);
// The conditions under which a lion-leap piece, a neutral man, an Orphan or Friend, or a
// chameleon is not served.
inline constexpr std::uint64_t COND_LION_UNSERVED = COND_PWC | COND_ANDERNACH_FAMILY | COND_ISARDAM_FAMILY;
static_assert(COND_LION_UNSERVED == 0x2e0e0000);
inline constexpr std::uint64_t COND_NEUTRAL_UNSERVED = COND_TRANSFORM_FAMILY | COND_CR | COND_AC |
                                                       COND_ANDERNACH_FAMILY | COND_MADRASI_ISARDAM |
                                                       COND_MESSIGNY_FAMILY | COND_PATROL_FAMILY;
static_assert(COND_NEUTRAL_UNSERVED == 0xff0cecee300);
inline constexpr std::uint64_t COND_ORPHAN_FRIEND_UNSERVED =
    COND_TRANSFORM_FAMILY | COND_CR | COND_AC | COND_ANDERNACH_FAMILY | COND_MADRASI_ISARDAM | COND_MESSIGNY_FAMILY |
    COND_MAXI_MINI | COND_PATROL_FAMILY | COND_TAKE_MAKE_FAMILY | COND_AIS | COND_RF;
static_assert(COND_ORPHAN_FRIEND_UNSERVED == 0xff0ceceeff0);
// The conditions under which a check counts only when its king capture is a legal move
// (KOKO, 二歩王取無効); the Orphan and Friend handlers make no such test.
inline constexpr std::uint64_t COND_KING_CAPTURE_VERIFIED = COND_KO | COND_R2F;
static_assert(COND_KING_CAPTURE_VERIFIED == 0x100010000ULL);
inline constexpr std::uint64_t COND_CHAMELEON_UNSERVED =
    COND_TRANSFORM_FAMILY | COND_CR | COND_AC | COND_ANDERNACH_FAMILY | COND_MADRASI_ISARDAM | COND_MESSIGNY_FAMILY |
    COND_GREED_FAMILY | COND_MAXI_MINI | COND_PATROL_FAMILY | COND_TAKE_MAKE_FAMILY | COND_RF;
static_assert(COND_CHAMELEON_UNSERVED == 0x3ff0ceceefd0);
// Every condition bit, defined or not, but those the Imitator fast path serves: the check
// verification, 打歩 and 単純打歩, the capture bans and the promotion bans.
inline constexpr std::uint64_t COND_IMITATOR_FAST_UNSERVED =
    ~(COND_VERIFY_CHECK | COND_F | COND_SF | COND_CAPTURE_BANS | COND_NP | COND_ANP);
static_assert(COND_IMITATOR_FAST_UNSERVED == 0x315ffffffffffffeULL);
// The conditions that the breadth-first search (/EWFS, OPT_WFS) does not serve.
inline constexpr std::uint64_t COND_WFS_UNSERVED = COND_HS | COND_RP | COND_RF | COND_TAKE_MAKE_FAMILY |
                                                   COND_MESSIGNY_FAMILY | COND_ANDERNACH_FAMILY | COND_CR |
                                                   COND_AC | COND_MGY | COND_TJ | COND_NMO | COND_MNO;
static_assert(COND_WFS_UNSERVED == 0x18018ce00e0dcULL);
// The conditions that switch the movability-count hints (HMPC, HMPC2, HPC) off.
inline constexpr std::uint64_t COND_MOBILITY_HINTS_OFF = COND_TJ | COND_MADRASI_FAMILY | COND_PATROL_FAMILY;
static_assert(COND_MOBILITY_HINTS_OFF == 0x1000c00300ULL);
// The conditions whose leap and ride parts take the general piece handlers (variant A).
inline constexpr std::uint64_t COND_GENERAL_PART_HANDLERS = COND_LENDER_FAMILY | COND_R2F | COND_MADRASI_ISARDAM |
                                                            COND_KO | COND_PATROL_FAMILY | COND_TAKE_MAKE_FAMILY;
static_assert(COND_GENERAL_PART_HANDLERS == 0x34100cf03c0ULL);

inline constexpr int MAX_LENGTH = 60000;
inline constexpr int MAX_RETRO_LENGTH = 10000;

extern std::uint32_t rule_kind;
extern std::uint64_t cond_bits;
extern std::uint16_t length;
extern std::uint16_t range_lo, range_hi;
extern std::uint16_t retro_length;
extern std::uint8_t pos_kings[2];    // required king squares of 位置[ , NOP when not given
extern std::uint8_t retro_spelled;   // 0xff: the token spelt a retro kind with レトロ
extern std::int32_t rep_limit;       // repetition limit of the devil kinds
extern std::uint8_t length_spec_error;  // 0xff: the last rule token had a bad length

// Whether the attacker makes the move from the position at depth `ply` (ply 0: the first move,
// made from the diagram position; ply length - 1: the last) of a problem of the stipulation
// word `kind` in `length` plies. The terms, or-ed over the kind bits that are set:
// - RK_ATTACKER_ODD_KINDS (#, H#, H=, E#, EO#, 受先 H@): the sides alternate and the attacker
//   moves when length + ply is odd, so that he makes the last move: # of odd length opens with
//   him, of even length with the defender, and so does 受先 H@, whose length is even;
// - RK_ATTACKER_EVEN_KINDS (S#, HS#, HS=, ES#, EOS#, H@): the same with length + ply even, the
//   defender making the last move: S# of even length, and H@, open with the attacker;
// - RK_SER_MATE_KINDS (SER-#, SER-=): the attacker makes every move, ply < length;
// - RK_SER_HELP_KINDS (SH#, SH=): the defender makes all but the last, the attacker the last,
//   ply >= length - 1;
// - RK_SER_SELF_KINDS (SS#, SS=, SHS#, SHS=): the attacker makes all but the last,
//   ply < length - 1, the defender the last.
// The retro kinds (RK_RETRO_KINDS) are answered for ply 0 only (a later ply is an internal
// error: their searches are not built): whether the attacker is to move in the diagram
// position, the defender then making the first retraction. He is to move under RK_YO_SER_RETRO
// (the defender retracts a series) whatever the length, and else by the help parity over the
// whole length: odd for H#, H=, even for HS#, HS=; other kind bits beside a retro bit do not count.
// The condition 受先 (COND_US) puts him to move there as well; that term is the caller's,
// attacker_moves_first in run/validate.cpp.
bool attacker_moves_at(std::uint32_t kind, int length, int ply);

int popcount32(std::uint32_t value);
int popcount64(std::uint64_t value);

// The values set by the rule token back to the start-up state.
void reset_rule_state();

}  // namespace tovu

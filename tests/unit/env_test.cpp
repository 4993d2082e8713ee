/*
 * Runs read_env_file on small environment files in throwaway folders and checks the globals it
 * sets, trace_width and win10. The working folder and program_dir both steer where it looks, so
 * the tests point them at known places and put them back afterwards. The table test leaves only
 * the working folder to search, while the last test keeps its file in program_dir alone.
 */
#include "core/option_words.h"
#include "core/run_state.h"
#include "run/env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>


namespace tovu {
namespace {

// Runs read_env_file in a fresh folder holding `text` as the environment file.
int read_env_text(const char* text) {
  char dir[] = "/tmp/tovu_env_testXXXXXX";
  if (!mkdtemp(dir)) return -99;
  char old[4096];
  if (!getcwd(old, sizeof old)) return -99;
  if (chdir(dir) != 0) return -99;
  if (text) {
    FILE* f = std::fopen(env_file_name, "w");
    std::fputs(text, f);
    std::fclose(f);
  }
  char saved_dir[PROGRAM_DIR_SIZE];
  std::memcpy(saved_dir, program_dir, sizeof saved_dir);
  program_dir[0] = 0;  // no second place to look
  // Known starting values, so that 50 and 0 afterwards show the file changed nothing.
  win10 = 0;
  trace_width = 50;
  int rc = read_env_file();
  std::memcpy(program_dir, saved_dir, sizeof saved_dir);
  // The name is relative, so this must run before leaving the folder, and rmdir needs the folder
  // empty.
  std::remove(env_file_name);
  if (chdir(old) != 0) return -99;
  rmdir(dir);
  return rc;
}

// A width of 0 or * comes out as 60000, while abc, a # line or a line under another section leaves
// 50.
TEST(EnvFile, SystemVariables) {
  struct row {
    const char* text;
    int width;
    int win;
  } rows[] = {
      {nullptr, 50, 0},
      {"[SYS_VAR]\nTRACE_PRINT_WIDTH=120\nWIN10\n", 120, 0xff},
      {"[システム変数]\r\nTRACE_PRINT_WIDTH=0\r\n", 60000, 0},
      {"[SYS_VER]\nTRACE_PRINT_WIDTH=*\n", 60000, 0},
      {"[SYS_VAR]\nTRACE_PRINT_WIDTH=abc\n", 50, 0},
      {"[SYS_VAR]\n# TRACE_PRINT_WIDTH=70\n[OTHER]\nTRACE_PRINT_WIDTH=80\n", 50, 0},
      // Only the first system section is read; a piece section before it does not hide it.
      {"[EXT_FP_DEF]\n[SYS_VAR]\nTRACE_PRINT_WIDTH=90\n[SYS_VAR]\nTRACE_PRINT_WIDTH=91\n", 90, 0},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(read_env_text(r.text), 0) << (r.text ? r.text : "(no file)");
    EXPECT_EQ(trace_width, r.width) << (r.text ? r.text : "(no file)");
    EXPECT_EQ(win10, r.win) << (r.text ? r.text : "(no file)");
  }
}

}  // namespace
}  // namespace tovu

namespace tovu {
namespace {

TEST(EnvFile, FoundInTheProgramFolderWhenNotInTheCurrentOne) {
  char dir[] = "/tmp/tovu_env_progXXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  std::string path = std::string(dir) + "/" + env_file_name;
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("[SYS_VAR]\nTRACE_PRINT_WIDTH=77\n", f);
  std::fclose(f);
  char saved_dir[PROGRAM_DIR_SIZE];
  std::memcpy(saved_dir, program_dir, sizeof saved_dir);
  std::snprintf(program_dir, sizeof program_dir, "%s", dir);
  char old[4096];
  ASSERT_TRUE(getcwd(old, sizeof old));
  // The root folder is expected to hold no environment file, so 77 has to come from program_dir.
  ASSERT_EQ(chdir("/"), 0);
  trace_width = 50;
  EXPECT_EQ(read_env_file(), 0);
  EXPECT_EQ(trace_width, 77);
  ASSERT_EQ(chdir(old), 0);
  std::memcpy(program_dir, saved_dir, sizeof saved_dir);
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace tovu

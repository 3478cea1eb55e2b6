// Regression tests of the message parser for texts that fuzzing found to be read wrongly.
#include "utils/parser.hpp"

#include <gtest/gtest.h>

namespace {

// The token after an opening parenthesis is the key whatever it is, a parenthesis too: such keys are found by
// lookup and gathered into a list when repeated, like any other.
TEST(ParserRegression, ParenthesisKeysAreFoundAndGathered) {
  // "(m (( 1) (( 2))": each inner "(" opens an expression whose key is the next "("
  const MessageMap map = parse_s_expression("(m (( 1) (( 2))");
  EXPECT_EQ(to_text(map.root()), "{m: {(: [1, 2]}}");
  const std::optional<Value> m = map.find("m");
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->find("("));
  // the same under a joint perceptor, beside ordinary keys
  const MessageMap joint = parse_s_expression("(HJ ((n e1) (ax 0) (vx 0))");
  const std::optional<Value> hj = joint.find("HJ");
  ASSERT_TRUE(hj);
  EXPECT_EQ(to_text(*hj), "{(: [\"n\", \"e1\"], ax: 0, vx: 0}");
  EXPECT_TRUE(hj->find("("));
}

}  // namespace

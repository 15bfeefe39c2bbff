// Effects run by a user's filter script or by a plug-in.
#include "imaging/effects/recipes.h"
#include "imaging/effects/vocabulary.h"
#include "imaging/plugins.h"
#include "script/lua_host.h"

void lua_filter(const EffectCall& c)
{
    refresh(c);
    run_lua_filter({c.text,
                    c.seed,
                    {c.p1, c.p2, c.p3, c.p4, c.p5, c.p6},
                    {c.optionA, c.optionB},
                    {c.flag1, c.flag2, c.flag3, c.flag4, c.flag5, c.flag6}});
}

void adobe_plugin(const EffectCall& c)
{
    refresh(c);
    run_plugin(c, c.text, c.flag1 == 1);
}

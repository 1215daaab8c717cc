// What a window's Close tells the quit command: a quit asked for while a
// Close runs waits for it, then runs once (QuitCommand, Window.h).
#pragma once

void BeginWindowClose();
void EndWindowClose();

#pragma once

class Server;

/** The current song's lesson: DT_LESSON_STEP with DF_ADD, DF_REMOVE, DF_LIST_INDEX, DF_SELECT,
    DF_LIST_SIZE, DF_NAME, DF_DESCRIPTION, DF_WAIT_FOR_INPUT, DF_JUSTIFICATION,
    DF_BUILD_SEARCH_QUERY, DF_PROPERTIES, DF_PLAY, DF_NEXT_ITEM and DF_PREVIOUS_ITEM, and DT_LESSON
    with DF_ACTIVE and DF_CLOSE. Other families serve these ids for their own data types: the
    lesson family answers only its two and hands every other call on. Every call does nothing
    without a current song or without a lesson, except DF_ADD, which makes the lesson in lesson
    editor mode. None takes an undo point. Registered after the other families. */
void RegisterLessonHandlers (Server& server);

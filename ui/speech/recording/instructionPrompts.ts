// The spoken instructions of the exam, part of the application's own files (ui/assets/music,
// made by make_prompts.sh there).

export const instructionPrompts = {
  testVoice: '/music/testplay.mp3',
  singleSyllable: '/music/SingleSyllable.mp3',
  multiSyllable: '/music/MultiSyllable.mp3',
  readEssay: '/music/ReadEssay.mp3',
  topicSpeaking: '/music/TopicSpeaking.mp3',
} as const

export type InstructionPrompt = keyof typeof instructionPrompts

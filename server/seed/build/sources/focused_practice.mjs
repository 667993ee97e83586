// Special practice (fast 6): whole papers read in one recording. Single syllables, words and
// essays are taken from the exam and practice material; the topic outlines are written here.
export const specialClassifies = [
  { id: 71, test_type: 1, title: '模拟卷字表' },
  { id: 72, test_type: 1, title: '专项字表' },
  { id: 73, test_type: 2, title: '模拟卷词表' },
  { id: 74, test_type: 2, title: '轻声儿化' },
  { id: 75, test_type: 3, title: '散文' },
  { id: 76, test_type: 3, title: '古诗' },
  { id: 77, test_type: 4, title: '个人生活' },
  { id: 78, test_type: 4, title: '社会见闻' },
];

// Topic papers: the topic is the first line, then points to talk about.
export const specialTopics = [
  { title: '我喜欢的一项运动', classify_id: 77, points: [
    '这项运动是什么，你是怎样开始接触它的。',
    '说一说练习中难忘的一件事。',
    '这项运动给你带来了哪些改变。',
  ] },
  { title: '童年的一段记忆', classify_id: 77, points: [
    '事情发生在什么时候、什么地方。',
    '当时有哪些人，发生了什么。',
    '为什么这段记忆让你一直忘不了。',
  ] },
  { title: '我熟悉的一条街道', classify_id: 78, points: [
    '这条街道在哪里，它是什么样子的。',
    '街上的店铺和人们每天的生活。',
    '这些年街道有了哪些变化。',
  ] },
  { title: '一位让我难忘的老师', classify_id: 77, points: [
    '这位老师的样子和性格。',
    '一两件与老师有关的具体事情。',
    '老师对你产生了什么影响。',
  ] },
  { title: '周末的一天', classify_id: 77, points: [
    '周末通常怎样安排。',
    '讲一个印象最深的周末。',
    '你希望怎样度过周末。',
  ] },
  { title: '我对保护环境的看法', classify_id: 78, points: [
    '身边有哪些环境问题。',
    '这些问题是怎样产生的。',
    '每个人可以从哪些小事做起。',
  ] },
];

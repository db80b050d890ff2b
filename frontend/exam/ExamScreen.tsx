// Placeholder until the real screen lands; keeps the route table whole.
export function ExamScreen() {
  return <h1>Exam</h1>;
}

begin
  Writeln('a''b' + Copy('xyz', 2, 1));
  { comment } (* other *) // line
end.
